/*
 * Hands the bytes to Qt's hash through a view, without copying them, and returns the digest as
 * hexadecimal text.
 */
#include "digest.h"

#include <QByteArrayView>
#include <QCryptographicHash>

namespace platform {

std::string Sha256Hex(const void* data, std::size_t size) {
    const QByteArrayView bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace platform
