#include "ui/resource_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

// The macro declares a function of the global namespace, so it cannot sit in the anonymous one.
static void InitDaylumeResources() {
    Q_INIT_RESOURCE(daylume);
}

namespace {

Q_LOGGING_CATEGORY(lcIcons, "daylume.icons")

// Every size an icon offers: the usual menu, button and panel sizes, and the large ones the
// window manager and HiDPI screens pick from.
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The pictures by their lower-case name. The resources of a static library are only linked in
// when someone asks for them, and the first lookup does that. The table comes from the resource
// folder itself, so a new picture needs no second list here, and only names of pictures resolve:
// "../x" or "mainicon.svg" find nothing.
const QHash<QString, QString>& PictureFiles() {
    static const QHash<QString, QString> files = [] {
        InitDaylumeResources();
        QHash<QString, QString> byName;
        const QDir dir(QStringLiteral(":/icons"));
        // Filtered here rather than by a name filter, which would compile a regular expression.
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
            if (file.suffix() == QStringLiteral("svg")) {
                byName.insert(file.completeBaseName().toLower(), file.absoluteFilePath());
            }
        }
        if (byName.isEmpty()) {
            qCWarning(lcIcons, "the program's pictures are missing from its resources");
        }
        return byName;
    }();
    return files;
}

// Loads the named picture; false, with a word in the log, when there is none. An unknown name is a
// slip in our own code, so it is worth a warning rather than a silent empty button.
bool LoadPicture(QSvgRenderer& renderer, const QString& name) {
    const QString file = PictureFiles().value(name.toLower());
    if (file.isEmpty()) {
        qCWarning(lcIcons, "no picture named \"%s\"", qUtf8Printable(name));
        return false;
    }
    if (!renderer.load(file)) {
        qCWarning(lcIcons, "the picture %s cannot be read", qUtf8Printable(file));
        return false;
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    return true;
}

// One rendering of the whole picture, scaled to the square of the given device pixels. The SVG is
// drawn on a transparent image, not straight on a pixmap, so the edges keep their partial alpha.
QPixmap Render(QSvgRenderer& renderer, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

// One picture, read when it is first drawn.
class TPicture {
public:
    explicit TPicture(QString file) : FFile(std::move(file)) {}

    // Nothing when the picture cannot be read.
    QSvgRenderer* Renderer() {
        if (!FRead) {
            FRead = true;
            if (FRenderer.load(FFile)) {
                FRenderer.setAspectRatioMode(Qt::KeepAspectRatio);
            } else {
                qCWarning(lcIcons, "the picture %s cannot be read", qUtf8Printable(FFile));
            }
        }
        return FRenderer.isValid() ? &FRenderer : nullptr;
    }

    const QString& File() const { return FFile; }

private:
    QString FFile;
    QSvgRenderer FRenderer;
    bool FRead = false;
};

// An icon that draws its picture at the size asked for, when it is asked for: a window shows a
// handful of sizes of a few pictures, and nothing needs drawing before the window shows.
class TPictureIconEngine final : public QIconEngine {
public:
    explicit TPictureIconEngine(std::shared_ptr<TPicture> picture) : FPicture(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        painter->drawPixmap(rect, drawn);
    }

    // Also serves screens with a device pixel ratio above 1: QIcon asks for the size in device
    // pixels then, and marks the ratio on the pixmap itself. The picture is square.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const int side = std::min(size.width(), size.height());
        QSvgRenderer* renderer = FPicture->Renderer();
        if (side < 1 || renderer == nullptr) {
            return {};
        }
        const QString key = QStringLiteral("daylume-icon:%1:%2:%3").arg(FPicture->File()).arg(side).arg(int(mode));
        QPixmap drawn;
        if (QPixmapCache::find(key, &drawn)) {
            return drawn;
        }
        drawn = Render(*renderer, side);
        if (mode != QIcon::Normal) {
            // The toolkit's own look for a disabled or selected picture.
            drawn = QIcon(drawn).pixmap(drawn.size(), 1.0, mode, state);
        }
        QPixmapCache::insert(key, drawn);
        return drawn;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    // The sizes panels, menus and window managers pick from: from 16 pixels up to four times the
    // size the picture was drawn for (a glyph drawn for 16 pixels gains nothing from larger ones).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QSvgRenderer* renderer = FPicture->Renderer();
        if (renderer == nullptr) {
            return {};
        }
        const int largest = std::max(64, 4 * renderer->defaultSize().width());
        QList<QSize> sizes;
        for (const int size : IconSizes) {
            if (size <= largest) {
                sizes.append(QSize(size, size));
            }
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("daylume-picture"); }

    QIconEngine* clone() const override { return new TPictureIconEngine(FPicture); }

    bool isNull() override { return FPicture->Renderer() == nullptr; }

private:
    std::shared_ptr<TPicture> FPicture;
};

}  // namespace

QIcon ResourceIcon(const QString& name) {
    QString file = PictureFiles().value(name.toLower());
    if (file.isEmpty()) {
        qCWarning(lcIcons, "no picture named \"%s\"", qUtf8Printable(name));
        return {};
    }
    return QIcon(new TPictureIconEngine(std::make_shared<TPicture>(std::move(file))));
}

QPixmap ResourcePixmap(const QString& name, int size, qreal devicePixelRatio) {
    if (size < 1 || !(devicePixelRatio > 0)) {
        return {};
    }
    // A picture asked for again at the same size is rendered once.
    const QString key = QStringLiteral("daylume:%1:%2:%3").arg(name.toLower()).arg(size).arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QSvgRenderer renderer;
    if (!LoadPicture(renderer, name)) {
        return {};
    }
    pixmap = Render(renderer, static_cast<int>(std::lround(size * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
