/*
 * Keeps thumb-button pictures at one fixed size, and supplies the answers for TaskbarList
 * operations that a backend does not override: each default returns E_NOTIMPL and touches nothing.
 */
#include "taskbar/taskbar_list.h"

#include "taskbar/taskbar_log.h"

#include <QPainter>

Q_LOGGING_CATEGORY(lcTaskbar, "daylume.taskbar")

int TImageList::Add(const QImage& image) {
    QImage picture(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialized, so the fill comes first; a null image then stays
    // fully transparent.
    picture.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches to the whole rectangle without keeping the aspect ratio: in a 16 × 16 list, a
        // 32 × 16 image is squeezed to half its width.
        painter.drawImage(picture.rect(), image);
    }
    FImages.push_back(std::move(picture));
    return Count() - 1;
}

QImage TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return FImages[static_cast<std::size_t>(index)];
}

// What a backend without the operation answers.
HRESULT TaskbarList::HrInit() {
    return E_NOTIMPL;
}

HRESULT TaskbarList::SetProgressValue(HWND, std::uint64_t, std::uint64_t) {
    return E_NOTIMPL;
}

HRESULT TaskbarList::SetProgressState(HWND, std::uint32_t) {
    return E_NOTIMPL;
}

HRESULT TaskbarList::ThumbBarAddButtons(HWND, std::uint32_t, const THUMBBUTTON*) {
    return E_NOTIMPL;
}

HRESULT TaskbarList::ThumbBarSetImageList(HWND, HIMAGELIST) {
    return E_NOTIMPL;
}

HRESULT TaskbarList::SetOverlayIcon(HWND, const HICON&, const QString&) {
    return E_NOTIMPL;
}
