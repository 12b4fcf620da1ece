// The yardstick for the program's idle cost: the least a Qt widget program with a 250 ms timer
// costs on the same display. One small window shown and a timer whose slot only counts; no
// settings, no interpreter, no bus, no panel. benchmarks/process/idle.sh runs it beside the
// program and compares the two.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("bare widget"));
    window.resize(240, 120);
    window.show();

    // The counter keeps the slot from being empty without making it cost anything worth measuring.
    unsigned long ticks = 0;
    QTimer timer;
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    return app.exec();
}
