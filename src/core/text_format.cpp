/*
 * Expands printf-style text by copying plain characters and handing each %s, %d or %f the next
 * argument in order. Each placeholder is cut out with its flags and formatted alone, so the
 * argument passed always has the type its letter calls for. Text that does not form a usable
 * placeholder is copied through.
 */
#include "core/text_format.h"

QString FormatText(const QString& format, const QVariantList& arguments, const QLocale& locale) {
    QString result;
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            ++i;
            continue;
        }
        if (format[i + 1] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            i += 2;
            continue;
        }
        // Flags, width and precision: [-0]*[digits][.digits]
        qsizetype j = i + 1;
        while (j < format.size() && (format[j] == QLatin1Char('-') || format[j] == QLatin1Char('0'))) {
            ++j;
        }
        while (j < format.size() && format[j].isDigit()) {
            ++j;
        }
        if (j < format.size() && format[j] == QLatin1Char('.')) {
            ++j;
            while (j < format.size() && format[j].isDigit()) {
                ++j;
            }
        }
        // A null kind means the text ended inside the placeholder; the check below then copies the
        // rest as it stands.
        const QChar kind = j < format.size() ? format[j] : QChar();
        const QString spec = format.mid(i, j - i + 1);
        // Widths beyond a few digits are no part of any text we show.
        const bool sane = spec.size() <= 8;
        if (!sane || next >= arguments.size() ||
            (kind != QLatin1Char('s') && kind != QLatin1Char('d') && kind != QLatin1Char('f'))) {
            // No argument is used up here, so a later valid placeholder still gets the next one.
            result += spec;
            i = j + 1;
            continue;
        }
        const QVariant& argument = arguments[next++];
        const QByteArray cSpec = spec.toLatin1();
        if (kind == QLatin1Char('s')) {
            const QString text = argument.toString();
            // Width and alignment as printf, counted in characters.
            QByteArray widthSpec = cSpec;
            // "%-8s" loses its letter, then "%" and "-", leaving width 8, aligned left. Longer
            // text is not cut.
            widthSpec.chop(1);
            const int width = widthSpec.mid(1).replace("-", "").toInt();
            const bool left = widthSpec.contains('-');
            result += left ? text.leftJustified(width) : text.rightJustified(width);
        } else if (kind == QLatin1Char('d')) {
            result += QString::asprintf(cSpec.constData(), argument.toInt());
        } else {
            QString number = QString::asprintf(cSpec.constData(), argument.toDouble());
            const QString separator = locale.decimalPoint();
            // The number is formatted with a point first: 12.5 through "%.1f" becomes "12,5" where
            // the locale uses a comma.
            if (separator != QStringLiteral(".")) {
                number.replace(QLatin1Char('.'), separator);
            }
            result += number;
        }
        i = j + 1;
    }
    return result;
}
