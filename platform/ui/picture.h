// Input pictures of fields and columns, in the platform's notation: 9 and # a digit, N a letter
// or digit, A a letter, X and ! any character; any other character stands for itself and is
// not stored. "9 999 9N 99N" shows the account 10201001 as "1 020 10 01"... stored without
// the blanks. A numeric picture ("99 999 999 999.99") groups the integer digits as its
// positions stand and keeps the decimals after its point.
#pragma once

#include <QString>

#include "platform/core/decimal.h"

namespace orve::ui {

bool isPicturePlaceholder(QChar c);
bool isNumericPicture(const QString& picture);
// The stored text shown through the picture: literals inserted between the characters; text
// beyond the picture's positions is cut off. An empty picture gives the text unchanged.
QString applyPicture(const QString& stored, const QString& picture);
// The text typed through a picture without its literals (the inverse of applyPicture).
QString stripPicture(const QString& shown, const QString& picture);
// The same picture as a Qt input mask (positions optional, literals escaped).
QString inputMaskOf(const QString& picture);
// An amount through a numeric picture: digits fill the positions from the right, a literal
// shows only when a digit stands to its left, decimals as many as the picture has.
QString formatNumber(const Decimal& value, const QString& picture);

}  // namespace orve::ui
