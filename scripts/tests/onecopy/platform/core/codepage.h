#pragma once
namespace orve {
QString rtrim(const QString& s);
}
