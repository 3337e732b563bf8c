// The row commands of the statement editor's command row: the close ("Выход"), the carry
// list ("F12"), "Добавить строку" and the move, deletion or copy of documents (Command4).
#include <QHeaderView>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/closing.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/opening.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

engine::Cursor* workingCopy() { return shell::WorkAreas::session().find(QStringLiteral("opinf")); }

QDate typedDate(const QString& t) {
  const QString s = t.trimmed();
  if (s.isEmpty() || s == QLatin1String("..") || s == QLatin1String("...")) return {};
  return QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
}

// The field a column stands for in the carry list: its bound field, else the first field of
// its control source (the transfer columns).
QString carryField(const GridColumn& c) {
  if (!c.field.isEmpty()) return c.field;
  QString f;
  for (const QChar ch : c.source) {
    if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_'))) break;
    f += ch;
  }
  return f;
}

bool yes(const QString& text, const char* title) {
  return ui::interaction().ask({text, u(title), ui::Buttons::YesNo, ui::Answer::Yes, ui::Icon::Question}) ==
         ui::Answer::Yes;
}

}  // namespace

bool Formad::closeStatement(bool askAnyway) {
  if (!editing_ || !model_) return true;
  if (pages_->currentIndex() != 0) pages_->setCurrentIndex(0);
  setPageFilter(nullptr);
  engine::Cursor* opinf = workingCopy();
  if (opinf != nullptr) {
    opinf->setFilter({});
    opinf->goTop();
    if ((askAnyway || unsavedChanges(opinf->table())) &&
        ui::interaction().ask({u(kUnsavedQuestion), QString(), ui::Buttons::YesNo, ui::Answer::Yes, ui::Icon::Question}) ==
            ui::Answer::Yes) {
      account_->setEnabled(false);
      date_->setEnabled(false);
      return false;
    }
  }
  releaseOpenStatement();
  leaveStatement();
  discardWorkingCopy();
  acg1 = 0;
  arg1 = 0;
  return true;
}

void Formad::carryColumn(bool fromKey) {
  if (!model_) return;
  ui::Interaction& talk = ui::interaction();
  if (fromKey) talk.wait(u(kCarryWait), 0.1, true);
  if (acg1.get() == 0) {
    talk.wait(u(kNoColumn), 0, false);
    return;
  }
  shell::mgrbrw = QStringLiteral("FORMAD.grid1");
  const GridColumn* c = columnAt(acg1.get() - 1);
  if (c == nullptr) return;
  const QString field = carryField(*c);
  if (field.isEmpty()) return;
  shell::rfilv = field.toUpper();
  opin12 = toggleCarry(opin12.get(), field);
  model_->setCarry(carriedFields(opin12.get()));
  markCarried();
}

void Formad::markCarried() {
  if (!model_) return;
  const QStringList carried = carriedFields(opin12.get());
  for (size_t i = 0; i < columns_.size(); ++i) {
    const QString f = carryField(columns_[i]).toLower();
    if (!f.isEmpty() && carried.contains(f)) {
      QFont font = grid_->horizontalHeader()->font();
      font.setBold(true);
      font.setUnderline(true);
      model_->setHeaderFont(static_cast<int>(i), font);
    } else {
      model_->setHeaderFont(static_cast<int>(i), std::nullopt);
    }
  }
}

void Formad::addRow() {
  engine::Cursor* opinf = workingCopy();
  if (!model_ || opinf == nullptr || grid_->property("noAppend").toBool()) return;
  const QModelIndex at = grid_->currentIndex();
  std::optional<DbfRecord> current;
  if (at.isValid()) current = model_->record(at.row());
  const NewRowHeader h{shell::rdv.get(), shell::rchet.get(), rnbank.get(), rnord.get()};
  const DbfRecord rec = addedRow(opinf->table(), current ? &*current : nullptr, !shell::rfilv.get().trimmed().isEmpty(),
                                 opin12.get(), h);
  const uint32_t recno = opinf->append(rec);
  model_->reload();
  const int row = model_->rowOf(recno);
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, at.isValid() ? at.column() : 0));
  update();
  grid_->setFocus();
}

void Formad::moveDocuments() { documentsPress(1); }

void Formad::copyDocuments() { documentsPress(2); }

void Formad::documentsPress(int kind) {
  if (!editing_) return;
  if (account_->isEnabled()) {
    documentsSecond(kind);
    return;
  }
  // The first press: the open statement is remembered and the header opened for the target.
  rdvis = shell::rdv.get();
  rchetis = shell::rchet.get();
  bankis = rnbank.get();
  if (!yes(u(kind == 1 ? kMoveFirst : kCopyFirst), kind == 1 ? kMoveTitle : kCopyTitle)) return;
  account_->setEnabled(true);
  date_->setEnabled(true);
}

bool Formad::documentsSecond(int kind) {
  // The date as it stands in the field (the command row takes no focus, so the field may not
  // have been left).
  if (date_->isEnabled()) shell::rdv = typedDate(date_->text());
  const QDate to = shell::rdv.get();
  const QString chet = shell::rchet.get();
  if (kind == 1) {
    const bool erase = !to.isValid();
    const QString q = erase ? deleteQuestion(rchetis.get(), rdvis.get())
                            : moveQuestion(rchetis.get(), rdvis.get(), chet, to);
    if (!yes(q, erase ? kDeleteTitle : kMoveTitle)) {
      documentsBack();
      return false;
    }
  } else {
    if (!to.isValid() || chet.trimmed().isEmpty()) {
      ui::interaction().message(u(kNoDateOrAccount));
      return false;
    }
    if (!yes(copyQuestion(chet, to, rchetis.get(), rdvis.get()), kCopyTitle)) {
      documentsBack();
      return false;
    }
    engine::Cursor* opinf = workingCopy();
    if (opinf == nullptr) return false;
    try {
      auto td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
      const int kol = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
      appendPostings(*td01, *opinf, to, chet, rnbank.get(), {rdvis.get(), rchetis.get(), bankis.get(), rnord.get()}, kol,
                     st_.get() > 0 ? st_.get() : 3);
    } catch (const Error& e) {
      ui::interaction().message(e.message());
      documentsBack();
      return false;
    }
    model_->reload();
    // Back to the open statement.
    shell::rdv = rdvis.get();
    shell::rchet = rchetis.get();
    rnbank = bankis.get();
    date_->setText(rdvis.get().isValid() ? rdvis.get().toString(QStringLiteral("dd.MM.yyyy")) : QString());
    account_->setCurrentIndex(account_->findData(rchetis.get()));
  }
  account_->setEnabled(false);
  date_->setEnabled(false);
  const StoreResult r = storeClick();
  if (r.outcome == StoreResult::Stored || r.outcome == StoreResult::TempFile) {
    closeStatement();
    return true;
  }
  // Nothing was moved: the header is the open statement's again, so that a later press starts
  // from it, and the close asks whether to go back to the statement.
  documentsBack();
  closeStatement(true);
  return false;
}

void Formad::documentsBack() {
  shell::rdv = rdvis.get();
  shell::rchet = rchetis.get();
  rnbank = bankis.get();
  date_->setText(rdvis.get().isValid() ? rdvis.get().toString(QStringLiteral("dd.MM.yyyy")) : QString());
  const int i = account_->findData(rchetis.get());
  account_->setCurrentIndex(i);
  if (i >= 0) chooseAccount(i);
  // The account's change handler takes the bank of the classifier; the statement's own stays.
  rnbank = bankis.get();
  account_->setEnabled(false);
  date_->setEnabled(false);
}

}  // namespace orve::statement
