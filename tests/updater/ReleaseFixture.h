#pragma once

// Release artefacts for the updater's tests, made with the tools a publisher uses (tar, the
// openssl command line), so that the updater is checked against an independent signer.

#include "updater/InstallPlace.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace kovela::testing {

inline QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
  file.close();
  if (mode) file.setPermissions(mode);
}

// Runs a program to its end; its standard output, or a test failure.
inline QByteArray tool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.start(program, args);
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(30000);
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// The test signing key (tests/updater/keys): the private key file and the public key as the
// program carries it.
inline QString testKeyFile() { return QStringLiteral(KOVELA_TEST_KEY_DIR "/test-signing-key.pem"); }
inline QString testPublicKey() {
  return QString::fromLatin1(readAll(QStringLiteral(KOVELA_TEST_KEY_DIR "/test-signing-key.pub.b64")).trimmed());
}

// The signature file for `body` as scripts/sign-release.sh writes it: base64 of the DER ECDSA
// signature, with a line break.
inline QByteArray signatureFile(const QByteArray& body, const QString& keyFile = testKeyFile()) {
  const QByteArray der = tool(QStringLiteral("openssl"), {"dgst", "-sha256", "-sign", keyFile}, body);
  return der.toBase64() + '\n';
}

inline QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A bundle folder whose bin/kovela-sync, when started, appends "<label>" to `launchLog`.
inline void makeBundle(const QString& folder, const QString& label, const QString& launchLog) {
  writeFile(folder + u'/' + QLatin1String(kBundleMarker), kBundleMarkerContent);
  const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  writeFile(folder + QStringLiteral("/bin/kovela-sync"),
            QStringLiteral("#!/bin/sh\necho '%1' \"$@\" >> '%2'\n").arg(label, launchLog).toUtf8(), executable);
  writeFile(folder + QStringLiteral("/bin/kovela-share"), "#!/bin/sh\n", executable);
}

// A .tar.gz of the named entries of `folder`, in that order.
inline QByteArray archiveOf(const QString& folder, const QStringList& entries) {
  return tool(QStringLiteral("tar"), QStringList{"-czf", "-", "-C", folder} + entries);
}

// A manifest as sign-release.sh writes it; it expires `validSeconds` from now (in the past when
// negative).
inline QByteArray manifestJson(const QString& version, const QString& url, const QString& sha256, qint64 validSeconds = 86'400) {
  return QStringLiteral("{\n  \"version\": \"%1\",\n  \"notes\": \"Düzeltmeler\",\n  \"expires\": %4,\n"
                        "  \"linux\": {\"url\": \"%2\", \"sha256\": \"%3\"}\n}\n")
      .arg(version, url, sha256, QString::number(QDateTime::currentSecsSinceEpoch() + validSeconds))
      .toUtf8();
}

}  // namespace kovela::testing
