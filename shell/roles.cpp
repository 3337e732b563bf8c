/*
 * Answers which role a session's access code stands for. The role codes come from the settings
 * section "roles", with the table below as defaults, and are looked up on every question. The
 * predicates compare `access` either whole, through is(), or by its first n characters, through
 * beginsWith(). Two of them also consult the code stored by setRegistered().
 */
#include "shell/roles.h"

#include "platform/core/codepage.h"
#include "platform/mem/varstore.h"
#include "shell/settings.h"

namespace orve::shell::roles {
namespace {

struct Default {
  const char* key;
  const char* value;
};

// One row per role code of the installation with its default.
constexpr Default kDefaults[] = {
    {kBase, "KOVRIDAN"},
    {kObserver, "KOVRIDANO"},
    {kAdmin, "KOVRIDANS"},
    {kRRole, "KOVRIDANR"},
    {kCreditsViewer, "KOVRIDANOK"},
    {kCheckList7, "LOMVARS,DARNEKSW,KOVRIDANS"},
    {kCheckList9, "DARNEKSW,KOVRIDANS,KOVRIDADS"},
    {kStruct, "LOMVARS"},
    {kStructRebuild, "LOMVARSW"},
    {kAdminRebuild, "KOVRIDANSW"},
    {kServiceWhole, "DARNEKSW"},
    {kServiceBase, "LOMVAR"},
    {kCleanup, "LOMVARS,KOVRIDANS,DARNEKSW"},
};

// The code the registration gave this session; kept with the working state, so that a new
// session (and every test) starts without one.
Var<QString> g_registered{"_regcode"};

}  // namespace

// Only keys listed in the table are looked up in the settings; any other key gives an empty
// string. A new role therefore needs a row in kDefaults first.
QString code(const QString& key) {
  for (const Default& d : kDefaults)
    if (key.compare(QLatin1String(d.key), Qt::CaseInsensitive) == 0)
      return settings::value(QStringLiteral("roles"), key, QString::fromUtf8(d.value));
  return QString();
}

// Parts are trimmed and empty ones dropped, so "A, ,B" gives A and B.
QStringList codeList(const QString& key) {
  QStringList out;
  for (const QString& part : code(key).split(QLatin1Char(',')))
    if (!part.trimmed().isEmpty()) out << part.trimmed();
  return out;
}

QString base() { return code(QString::fromLatin1(kBase)); }
QString observer() { return code(QString::fromLatin1(kObserver)); }
QString admin() { return code(QString::fromLatin1(kAdmin)); }
QString rRole() { return code(QString::fromLatin1(kRRole)); }
QString creditsViewer() { return code(QString::fromLatin1(kCreditsViewer)); }

// This is equality over the first n characters, not a plain prefix test: with n = 9 the role "ABC"
// matches "ABC" followed by blanks but not "ABCD". A role code longer than n can't match at all,
// so n must be at least its length.
bool beginsWith(const QString& access, const QString& roleCode, int n) {
  return rtrim(access.left(n)) == rtrim(roleCode);
}

// Trailing blanks are ignored on both sides, so a code padded to a field width still matches.
bool is(const QString& access, const QString& roleCode) { return rtrim(access) == rtrim(roleCode); }

bool beginsAdmin(const QString& access) { return beginsWith(access, admin()); }
bool isAdmin(const QString& access) { return is(access, admin()); }
bool beginsObserver(const QString& access) { return beginsWith(access, observer()); }
bool isObserver(const QString& access) { return is(access, observer()); }
bool creditsViewerRole(const QString& access) { return beginsWith(access, creditsViewer(), 10); }
bool beginsRRole(const QString& access) { return beginsWith(access, rRole()); }

bool tableCheckEntry(const QString& access) {
  // Padding to nine characters makes positions 6 and 8 valid for a short code. Counted from one
  // they are the seventh and ninth: "ABCDEFS" passes by its seventh, and a small "s" doesn't
  // count.
  const QString a = access.leftJustified(9, QLatin1Char(' '));
  return a.at(6) == QLatin1Char('S') || a.at(8) == QLatin1Char('S');
}

bool tableCheckDatabase(const QString& access) {
  // The listed codes are cut to seven characters as well, so a listed "ABCDEFGHI" also admits
  // "ABCDEFGXY".
  for (const QString& c : codeList(QString::fromLatin1(kCheckList7)))
    if (beginsWith(access, c.left(7), 7)) return true;
  return false;
}

bool tableCheckFolders(const QString& access) {
  // Here the listed code is compared uncut, so an entry longer than nine characters would never
  // match.
  for (const QString& c : codeList(QString::fromLatin1(kCheckList9)))
    if (beginsWith(access, c, 9)) return true;
  return false;
}

bool structureCorrection(const QString& access) {
  // The widths 7 and 9 equal the lengths of the default codes; a longer code in the settings would
  // need a wider comparison. The whole-service code must match in full.
  return beginsWith(access, code(QString::fromLatin1(kStruct)), 7) || beginsWith(access, admin(), 9) ||
         is(access, code(QString::fromLatin1(kServiceWhole)));
}

bool structureRebuild(const QString& access) {
  // Works like the check above, but its codes are one character longer, hence 8 and 10.
  return beginsWith(access, code(QString::fromLatin1(kStructRebuild)), 8) ||
         beginsWith(access, code(QString::fromLatin1(kAdminRebuild)), 10) ||
         is(access, code(QString::fromLatin1(kServiceWhole)));
}

void setRegistered(const QString& code) { g_registered = code; }
QString registered() { return g_registered.get(); }
// Both the current and the registered code must begin as the administrator's. Until
// setRegistered() is called the registered one is empty.
bool adminSession(const QString& access) { return beginsAdmin(access) && beginsAdmin(g_registered.get()); }
bool isAdminSession(const QString& access) { return isAdmin(access) && isAdmin(g_registered.get()); }

QChar letter(const QString& access) {
  // Index 8 needs at least nine characters; a shorter code gets the same "o" as an unknown letter.
  // Unlike in tableCheckEntry(), case is ignored here.
  if (access.size() < 9) return QLatin1Char('o');
  const QChar c = access[8].toUpper();
  if (c == QLatin1Char('S')) return QLatin1Char('s');
  if (c == QLatin1Char('R')) return QLatin1Char('r');
  return QLatin1Char('o');
}

}  // namespace orve::shell::roles
