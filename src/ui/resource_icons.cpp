#include "ui/resource_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <utility>

// The macro declares a function of the global namespace, so it cannot sit in the anonymous one.
static void InitDaylumeResources() {
    Q_INIT_RESOURCE(daylume);
}

namespace {

Q_LOGGING_CATEGORY(lcIcons, "daylume.icons")

// Every size an icon is rendered at: the usual menu, button and panel sizes, and the large ones the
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
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.svg")}, QDir::Files)) {
            byName.insert(file.completeBaseName().toLower(), file.absoluteFilePath());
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

}  // namespace

QIcon ResourceIcon(const QString& name) {
    QSvgRenderer renderer;
    if (!LoadPicture(renderer, name)) {
        return {};
    }
    // A glyph drawn for 16 pixels gains nothing from 256-pixel copies but their memory; four times
    // its drawn size still covers it at double size on a double-density screen.
    const int largest = std::max(64, 4 * renderer.defaultSize().width());
    QIcon icon;
    for (const int size : IconSizes) {
        if (size <= largest) {
            icon.addPixmap(Render(renderer, size));
        }
    }
    return icon;
}

QPixmap ResourcePixmap(const QString& name, int size, qreal devicePixelRatio) {
    if (size < 1 || !(devicePixelRatio > 0)) {
        return {};
    }
    // The taskbar asks for its button pictures on every repaint of the chart: render each once.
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
