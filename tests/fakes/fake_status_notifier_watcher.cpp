/*
 * Runs a small tray watcher on a D-Bus connection of its own, inside a dedicated thread. The
 * constructor starts the thread and blocks on a semaphore until setup has succeeded or failed, so
 * Serving and Why are settled when it returns. After that the thread's event loop answers
 * registrations, and the item list is shared with the test's thread under a mutex. The destructor
 * ends the loop and waits for the thread before its data goes away.
 */
#include "fakes/fake_status_notifier_watcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace {

constexpr char WatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char WatcherPath[] = "/StatusNotifierWatcher";

// What the watcher keeps, read by the test's thread while the watcher's thread writes it.
struct TRegistry {
    mutable QMutex Lock;
    QStringList Items;
};

class TWatcherObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit TWatcherObject(TRegistry& registry) : FRegistry(registry) {}

    QStringList RegisteredStatusNotifierItems() const {
        const QMutexLocker locker(&FRegistry.Lock);
        return FRegistry.Items;
    }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public Q_SLOTS:
    // A call from :1.42 with /StatusNotifierItem is stored as :1.42/StatusNotifierItem, while a
    // plain bus name is stored as it came. The caller's name comes from message(), which is
    // meaningful only while a D-Bus call is being handled.
    void RegisterStatusNotifierItem(const QString& service) {
        // Some items give only their object path and are reached at the caller's unique name.
        const QString item = service.startsWith(u'/') ? message().service() + service : service;
        {
            // The lock covers the check and the insertion together, and is gone before the signal
            // is emitted, so code reached from the signal can read the list without deadlocking.
            // An item already listed returns early and is not announced twice.
            const QMutexLocker locker(&FRegistry.Lock);
            if (FRegistry.Items.contains(item)) {
                return;
            }
            FRegistry.Items << item;
        }
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    TRegistry& FRegistry;
};

}  // namespace

class FakeStatusNotifierWatcher::TThread final : public QThread {
public:
    explicit TThread(const QString& busAddress) : FAddress(busAddress) {}

    void run() override {
        // Qt keeps connections by name within the process, so the thread's address is put into it
        // to keep two live watchers from sharing one.
        const QString name = QStringLiteral("fake-status-notifier-watcher-%1").arg(quintptr(this));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(FAddress, name);
            // Created inside run so that it belongs to this thread and its slots are served by the
            // loop below, not by the test's thread.
            TWatcherObject watcher(Registry);
            // The object is exported before the name is taken, so a client that sees the name
            // appear already finds the object behind it.
            if (!bus.isConnected()) {
                Why = QStringLiteral("the watcher cannot reach the bus: ") + bus.lastError().message();
            } else if (!bus.registerObject(QString::fromLatin1(WatcherPath), &watcher,
                                           QDBusConnection::ExportAllContents)) {
                Why = QStringLiteral("the watcher's object cannot be registered: ") + bus.lastError().message();
            } else if (!bus.registerService(QString::fromLatin1(WatcherService))) {
                Why = QStringLiteral("the watcher's name cannot be taken: ") + bus.lastError().message();
            } else {
                Serving = true;
            }
            // Released on failure as well, or the constructor would wait forever. Why and Serving
            // must be set before this point.
            Ready.release();
            if (Serving) {
                exec();
            }
            bus.unregisterService(QString::fromLatin1(WatcherService));
            bus.unregisterObject(QString::fromLatin1(WatcherPath));
        }
        // Done after the block has ended, because the connection stays open as long as a
        // QDBusConnection still refers to it.
        QDBusConnection::disconnectFromBus(name);
    }

    TRegistry Registry;
    QSemaphore Ready;
    std::atomic<bool> Serving = false;
    QString Why;  // written before Ready is released, read after

private:
    QString FAddress;
};

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString& busAddress)
    : FThread(std::make_unique<TThread>(busAddress)) {
    FThread->start();
    FThread->Ready.acquire();
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    FThread->quit();
    // A QThread must not be destroyed while it runs, and the watcher still uses Registry until run
    // returns.
    FThread->wait();
}

bool FakeStatusNotifierWatcher::Serving() const {
    return FThread->Serving;
}

QString FakeStatusNotifierWatcher::Why() const {
    return FThread->Why;
}

QStringList FakeStatusNotifierWatcher::RegisteredItems() const {
    const QMutexLocker locker(&FThread->Registry.Lock);
    return FThread->Registry.Items;
}

#include "fake_status_notifier_watcher.moc"
