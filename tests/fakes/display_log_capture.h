#pragma once

#include <QLoggingCategory>
#include <QStringList>

// Collects what the display backends log while it exists, so a test can see which panel was
// picked and why, and that a lasting fault is logged once rather than every minute.
class DisplayLogCapture {
public:
    DisplayLogCapture() {
        QLoggingCategory::setFilterRules(QStringLiteral("daylume.display.info=true"));
        FCurrent = this;
        FPrevious = qInstallMessageHandler(&Handler);
    }
    ~DisplayLogCapture() {
        qInstallMessageHandler(FPrevious);
        FCurrent = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    DisplayLogCapture(const DisplayLogCapture&) = delete;
    DisplayLogCapture& operator=(const DisplayLogCapture&) = delete;

    const QStringList& Lines() const { return FLines; }
    qsizetype Count(const QString& part) const { return FLines.filter(part).size(); }
    QString All() const { return FLines.join(u'\n'); }

private:
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (FCurrent != nullptr && qstrcmp(context.category, "daylume.display") == 0) {
            FCurrent->FLines.append(message);
        }
    }
    static inline DisplayLogCapture* FCurrent = nullptr;
    QtMessageHandler FPrevious = nullptr;
    QStringList FLines;
};
