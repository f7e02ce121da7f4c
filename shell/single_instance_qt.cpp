#include "shell/single_instance_qt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace talven {
namespace {

constexpr int AnswerWaitMs = 2000;

QString RuntimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

// The profile's name among the user's runtime files: its settings file, hashed.
QString ProfileName(const QString& settingsFile)
{
    const QByteArray path = QFileInfo(settingsFile).absoluteFilePath().toUtf8();
    return "talven-" + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFile)
    : name_(RuntimeFolder() + "/" + ProfileName(settingsFile)), lock_(name_ + ".lock")
{
    lock_.setStaleLockTime(0); // only a lock whose program has ended is stale, however old
    first_ = lock_.tryLock(0);
    if (first_)
        Listen();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::Listen()
{
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left beside it belongs to a TALVEN that has ended.
    QLocalServer::removeServer(name_ + ".socket");
    server_->listen(name_ + ".socket");
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (peer->readAll().contains("show") && OnShowRequest)
                    OnShowRequest();
            });
        }
    });
}

bool SingleInstance::AskFirstToShow()
{
    QLocalSocket socket;
    socket.connectToServer(name_ + ".socket");
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    socket.write("show\n");
    const bool written = socket.waitForBytesWritten(AnswerWaitMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace talven
