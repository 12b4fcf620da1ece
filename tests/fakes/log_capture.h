#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Collects what one logging category says while it exists, with its info lines switched on, so a
// test can see that a lasting fault is said once and why.
class LogCapture {
public:
    explicit LogCapture(const char* category) : FCategory(category) {
        QLoggingCategory::setFilterRules(QString::fromLatin1(category) + QStringLiteral(".info=true"));
        FCurrent = this;
        FPrevious = qInstallMessageHandler(&Handler);
    }
    ~LogCapture() {
        qInstallMessageHandler(FPrevious);
        FCurrent = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& Lines() const { return FLines; }
    qsizetype Count(const QString& part) const { return FLines.filter(part).size(); }
    QString All() const { return FLines.join(u'\n'); }

private:
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (FCurrent != nullptr && qstrcmp(context.category, FCurrent->FCategory) == 0) {
            FCurrent->FLines.append(message);
        }
    }
    static inline LogCapture* FCurrent = nullptr;
    const char* FCategory;
    QtMessageHandler FPrevious = nullptr;
    QStringList FLines;
};
