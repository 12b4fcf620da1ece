#include "ui/status_bar.h"

#include "core/translation.h"
#include "ui/info_display.h"

#include <QLabel>
#include <QLayout>
#include <QStatusBar>

#include <algorithm>
#include <iterator>

namespace {

// The room a layout keeps around and between the count widgets of the row that holds first: the
// margins on the way down to that row, its spacers and the spacing between the widgets. -1 when
// first is not in layout. (Counted from the layout's settings rather than its minimum size, which
// leaves out widgets not shown yet.)
int LayoutOverhead(const QLayout* layout, const QWidget* first, int count) {
    if (layout == nullptr) {
        return -1;
    }
    const QMargins margins = layout->contentsMargins();
    if (layout->indexOf(first) >= 0) {
        int overhead = margins.left() + margins.right() + std::max(0, layout->spacing()) * (count - 1);
        for (int i = 0; i < layout->count(); ++i) {
            if (QSpacerItem* spacer = layout->itemAt(i)->spacerItem()) {
                overhead += spacer->minimumSize().width();
            }
        }
        return overhead;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (const int inner = LayoutOverhead(layout->itemAt(i)->layout(), first, count); inner >= 0) {
            return margins.left() + margins.right() + inner;
        }
    }
    return -1;
}

}  // namespace

TStatusBar::TStatusBar(QStatusBar* bar) : FBar(bar) {
    for (int i = 0; i < 4; ++i) {
        FPanels[i] = new QLabel(bar);
        FPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        // The place name comes from outside: never taken for markup.
        FPanels[i]->setTextFormat(Qt::PlainText);
        bar->addWidget(FPanels[i], i == 0 ? 1 : 0);
    }
}

void TStatusBar::ShowPlace(const TInfoTexts& texts) {
    FPanels[1]->setText(texts.Longitude);
    FPanels[2]->setText(texts.Latitude);
    FPanels[3]->setText(texts.Location);
    Fit();
    FBar->setToolTip(PlainToolTip(texts.StatusHint));
}

void TStatusBar::ShowNotice(const QString& notice) {
    FNotice = notice;
    if (!FPreviewing) {
        FPanels[0]->setText(notice);
        FPanels[0]->setToolTip(PlainToolTip(notice));
        Fit();
    }
}

void TStatusBar::ShowPreview(bool running) {
    FPreviewing = running;
    if (running) {
        FPanels[0]->setText(Translate("Previewing..."));
    } else {
        ShowNotice(FNotice);
    }
}

void TStatusBar::Fit() {
    const int overhead = std::max(0, LayoutOverhead(FBar->layout(), FPanels[0], static_cast<int>(std::size(FPanels))));
    int rest = std::max(0, FBar->contentsRect().width() - overhead - PanelWidths[1] - PanelWidths[2] - PanelWidths[3]);
    int location = PanelWidths[3];
    const auto needs = [](const QLabel* panel) {
        return panel->text().isEmpty() ? 0 : panel->fontMetrics().horizontalAdvance(panel->text()) + 16;
    };
    if (const int wanted = needs(FPanels[0]) - rest; wanted > 0) {
        const int spare = std::max(0, location - needs(FPanels[3]));
        location -= std::min(wanted, spare);
        rest += std::min(wanted, spare);
    }
    for (int i = 1; i < 3; ++i) {
        FPanels[i]->setFixedWidth(PanelWidths[i]);
    }
    FPanels[3]->setFixedWidth(location);
    FPanels[0]->setFixedWidth(rest);
}
