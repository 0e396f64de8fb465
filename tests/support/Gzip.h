#pragma once
#include <QByteArray>

// A gzip member holding chunk repeated `times` times, compressed as it goes:
// a bomb of many megabytes of zeros costs only its small compressed form.
QByteArray gzipRepeated(const QByteArray &chunk, qint64 times);
