namespace orve::statement {
namespace {
// A second copy of the shared rule: reported.
QString rtrim(QString s) {
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}
// Another rule under its own name, another signature, a method: not reported.
QString rtrimWhite(const QString& s) { return s.trimmed(); }
QString rtrim(const QString& s, int width) { return s.left(width); }
QString Grid::rtrim(const QString& s) { return s; }
}  // namespace
}  // namespace orve::statement
