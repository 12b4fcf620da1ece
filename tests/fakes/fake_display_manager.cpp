#include "fakes/fake_display_manager.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QSemaphore>
#include <QThread>
#include <QVariantMap>

#include <atomic>

namespace {

constexpr char ManagerService[] = "org.gnome.DisplayManager";
constexpr char ManagerPath[] = "/org/gnome/DisplayManager/Manager";

class TManagerObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.DisplayManager.Manager")
    Q_PROPERTY(QString Version READ Version)

public:
    // The display manager of the same release as the shell under test.
    QString Version() const { return QStringLiteral("43.0"); }

public Q_SLOTS:
    void RegisterSession(const QVariantMap&) {}
};

}  // namespace

class FakeDisplayManager::TThread final : public QThread {
public:
    explicit TThread(const QString& busAddress) : FAddress(busAddress) {}

    void run() override {
        // The thread's address keeps connection names apart, since Qt would hand back an existing
        // connection for a name already in use.
        const QString name = QStringLiteral("fake-display-manager-%1").arg(quintptr(this));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(FAddress, name);
            // Created inside run() so that it belongs to this thread, whose event loop delivers
            // the bus calls to its slots.
            TManagerObject manager;
            if (!bus.isConnected()) {
                Why = QStringLiteral("the display manager cannot reach the bus: ") + bus.lastError().message();
            } else if (!bus.registerObject(QString::fromLatin1(ManagerPath), &manager,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
                Why = QStringLiteral("the display manager's object cannot be registered: ") + bus.lastError().message();
            } else if (!bus.registerService(QString::fromLatin1(ManagerService))) {
                Why = QStringLiteral("the display manager's name cannot be taken: ") + bus.lastError().message();
            } else {
                Serving = true;
            }
            // Released on failure too, or the constructor would wait forever.
            Ready.release();
            if (Serving) {
                exec();
            }
            bus.unregisterService(QString::fromLatin1(ManagerService));
            bus.unregisterObject(QString::fromLatin1(ManagerPath));
        }
        QDBusConnection::disconnectFromBus(name);
    }

    QSemaphore Ready;
    std::atomic<bool> Serving = false;
    QString Why;  // written before Ready is released, read after

private:
    QString FAddress;
};

FakeDisplayManager::FakeDisplayManager(const QString& busAddress) : FThread(std::make_unique<TThread>(busAddress)) {
    FThread->start();
    FThread->Ready.acquire();
}

FakeDisplayManager::~FakeDisplayManager() {
    FThread->quit();
    // A QThread must not be destroyed while it still runs.
    FThread->wait();
}

bool FakeDisplayManager::Serving() const {
    return FThread->Serving;
}

QString FakeDisplayManager::Why() const {
    return FThread->Why;
}

#include "fake_display_manager.moc"
