#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. Its LLVMFuzzerInitialize gives the process a
// private HOME and XDG folders (nothing a decoder touches is the developer's)
// and one offscreen GUI application, which the targets that draw need.
namespace Fuzz {

// A path in the private folder; the same name gives the same path.
QString file(const QString &name);

// Replaces the file's content; aborts when it cannot, since every later
// reading would then test nothing.
void write(const QString &path, const QByteArray &bytes);

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Aborts with the property's name when it does not hold, so libFuzzer keeps
// the input.
void require(bool holds, const char *property);

}
