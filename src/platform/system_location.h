#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusMessage;
class QDBusObjectPath;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class TDBusPropertiesProxy;
class TGeoClueClientProxy;

// A place the location service found: degrees north and east, and how far from it the machine may
// be, in metres (negative when the service does not know).
struct TLocationFix {
    double Latitude = 0;
    double Longitude = 0;
    double AccuracyMetres = -1;
};

// The place in the properties of one of the service's location objects (org.freedesktop.GeoClue2.
// Location: Latitude, Longitude, Accuracy). None when the latitude or the longitude is missing, is
// no number, is not a number (NaN) or lies outside -90..90 / -180..180. An accuracy that is missing,
// NaN or negative is unknown (-1); the place still counts.
std::optional<TLocationFix> LocationFix(const QVariantMap& properties);

// Where the machine is, as the system's location service (GeoClue2, org.freedesktop.GeoClue2 on
// the system bus) finds it. Start asks the service for this program's client, names the program
// (DesktopId, which the service checks against its own settings and the user's choices), asks for
// city accuracy and for a new place only after a move of DistanceThresholdMetres, and starts the
// client. Every call is made without waiting for its answer: the service may first be started by
// the bus, or ask the user, and the window must not stand still meanwhile.
//
// Each place the service tells is read and told as Fix: the first, and the later ones when the
// machine travels. Only the service's own signals count: a LocationUpdated from another connection
// than the one that handed out the client, or for another object than that client, is ignored, and
// the place is read from the service, never from whoever sent the signal.
//
// Unavailable is told at most once for each Start, with the reason (for the caller to log with what
// it does instead): no service on the bus (the
// error's name and message), a refusal (location services switched off, no agent to ask the user,
// the program not allowed: the error's name and message), or no fix within the bound given to the
// constructor. After a refusal or without a service the attempt is over (Running() is false; Start
// may try again). After the bound the client is left running: a fix that comes late is still told
// as Fix, since a place the service found is better than the guess the caller fell back to; a
// caller that does not want it any more calls Stop. A service that ends after it started the
// client (a restart, say) is not followed: no more fixes come, and nothing more is told.
class TSystemLocation : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultFixTimeoutMs = 30000;
    // The name of the menu entry (daylume.desktop) without ".desktop".
    static constexpr const char* DesktopId = "daylume";
    // The service's levels: 1 country, 4 city, 5 neighbourhood, 6 street, 8 exact. The sun's times
    // need no more than the city, and a city is all many users let a program have.
    static constexpr uint AccuracyLevelCity = 4;
    // A minute of the sun's times is about 28 km east or west at the equator and 17 km at 52°; a
    // move of 5 km changes them by less.
    static constexpr uint DistanceThresholdMetres = 5000;

    // systemBus: the system bus (a private one in tests); it need not be connected, which is told as
    // Unavailable after Start. fixTimeoutMs: how long after Start the first fix may take, in ms.
    explicit TSystemLocation(const QDBusConnection& systemBus, int fixTimeoutMs = DefaultFixTimeoutMs,
                             QObject* parent = nullptr);
    // Stops the client if it runs.
    ~TSystemLocation() override;

    TSystemLocation(const TSystemLocation&) = delete;
    TSystemLocation& operator=(const TSystemLocation&) = delete;

    // Begins to follow the place and returns at once; the answers come as Fix and Unavailable. Does
    // nothing while running.
    void Start();
    // Stops the client (Client.Stop) and forgets every answer still on its way: no Fix and no
    // Unavailable follow. Does nothing when not running.
    void Stop();
    // From Start until Stop, a refusal, or the service found absent.
    bool Running() const { return FRunning; }

Q_SIGNALS:
    // Degrees north (-90..90) and east (-180..180); the accuracy in metres, negative when unknown.
    void Fix(double latitude, double longitude, double accuracyMetres);
    void Unavailable(const QString& why);

private Q_SLOTS:
    void OnLocationUpdated(const QDBusObjectPath& oldLocation, const QDBusObjectPath& newLocation,
                           const QDBusMessage& message);

private:
    // Calls then with the finished call, unless the attempt it belongs to has ended meanwhile.
    QDBusPendingCallWatcher* Await(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> then);
    void ClientGiven(QDBusPendingCallWatcher& answer);
    void SetUpClient(std::size_t setting);
    void StartClient();
    void PlaceRead(QDBusPendingCallWatcher& answer, const QString& location);
    void FixTimedOut();
    // Ends the attempt, and tells why.
    void Fail(const QString& why);
    void Tell(const QString& why);
    // Forgets the client and every answer on its way.
    void End();

    QDBusConnection FBus;
    int FFixTimeoutMs;
    QTimer FFixTimer;
    bool FRunning = false;
    unsigned FAttempt = 0;  // counts the Starts and Ends, so that an answer to an earlier one is dropped
    bool FTold = false;     // Unavailable was told for this attempt
    bool FHadFix = false;
    bool FListening = false;
    bool FStartSent = false;
    QString FOwner;  // the unique name of the connection that handed out the client
    QString FClientPath;
    TGeoClueClientProxy* FClient = nullptr;
    TDBusPropertiesProxy* FClientProperties = nullptr;
};
