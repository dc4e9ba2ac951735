// TUNEBEACON_CA_FILE for the embedded browser: a server certificate that the engine refused
// is taken after all when it verifies, for the host it was presented for, against the CA
// certificates of that file (the substitute Spotify services' test CA). Without the variable
// nothing more is trusted than the engine trusts.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

bool trustedByCaFile(const QList<QSslCertificate>& chain, const QString& host);
