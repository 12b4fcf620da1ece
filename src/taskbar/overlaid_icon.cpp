#include "taskbar/overlaid_icon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

class TOverlaidIconEngine final : public QIconEngine {
public:
    TOverlaidIconEngine(QIcon icon, QIcon overlay) : FIcon(std::move(icon)), FOverlay(std::move(overlay)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        FIcon.paint(painter, rect, Qt::AlignCenter, mode, state);
        // The overlay takes half the side, as a badge on a taskbar button does; an odd side leaves
        // the extra pixel to the icon.
        const int width = rect.width() / 2;
        const int height = rect.height() / 2;
        const QRect corner(rect.right() + 1 - width, rect.bottom() + 1 - height, width, height);
        FOverlay.paint(painter, corner, Qt::AlignCenter, mode, state);
    }

    // Also serves screens with a device pixel ratio above 1: QIcon asks for the size in device
    // pixels then, and marks the ratio on the pixmap itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Drawn on a transparent image first, so that the edges keep their partial alpha.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paint(&painter, image.rect(), mode, state);
        }
        return QPixmap::fromImage(std::move(image));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return FIcon.availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("daylume-overlaid"); }

    QIconEngine* clone() const override { return new TOverlaidIconEngine(FIcon, FOverlay); }

private:
    QIcon FIcon;
    QIcon FOverlay;
};

}  // namespace

QIcon OverlaidIcon(const QIcon& icon, const QIcon& overlay) {
    if (overlay.isNull()) {
        return icon;
    }
    return QIcon(new TOverlaidIconEngine(icon, overlay));
}
