#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure messages for Qt texts and bytes (found by GoogleTest through the types' namespace).
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << "bytes(" << bytes.size() << ") " << bytes.left(64).toHex().toStdString(); }
