// Stands in for libFuzzer where the compiler has none: runs every file named on the command line,
// or found in a folder named there, through the fuzz target once, so that the seed corpus and the
// inputs that once failed are checked as regression tests in every build.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                files.append(it.next());
            }
        } else {
            files.append(path);
        }
    }
    std::sort(files.begin(), files.end());

    QTextStream out(stdout);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << path << Qt::endl;
            return 1;
        }
        const QByteArray bytes = file.readAll();
        out << "running " << path << " (" << bytes.size() << " bytes)" << Qt::endl;
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()));
    }
    out << "replayed " << files.size() << " inputs" << Qt::endl;
    return files.isEmpty() ? 1 : 0;
}
