// How long the list waits for its checksum plan: a folder of many small
// pieces with one .sfv naming them all, planned as the list would, twice
// (the second time with the folder in the cache). Prints the time of each,
// on the clock and of the CPU (the clock's counts other work on a busy
// machine), and how many checksum files were read.
//
//   grelisto_checksum_bench [PIECES] [FOLDER]     (default 100000, under $TMPDIR)

#include "ChecksumFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

int filesRead = 0;

void countReads(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "grelisto.checksums") == 0 && message.startsWith(QLatin1String("read:")))
        ++filesRead;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int count = arguments.size() > 1 ? arguments.at(1).toInt() : 100000;
    QTemporaryDir made(arguments.size() > 2 ? arguments.at(2) + QLatin1String("/checksum-bench-XXXXXX")
                                            : QDir::tempPath() + QLatin1String("/checksum-bench-XXXXXX"));
    if (count <= 0 || !made.isValid()) {
        static_cast<void>(std::fprintf(stderr, "usage: grelisto_checksum_bench [PIECES] [FOLDER]\n"));
        return 2;
    }
    const QDir folder(made.path());

    QStringList paths;
    QByteArray sfv = "; one line a piece\n";
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("film.mkv.%1").arg(i, 6, 10, QLatin1Char('0'));
        QFile piece(folder.filePath(name));
        if (!piece.open(QIODevice::WriteOnly) || piece.write("x") != 1)
            return 1;
        paths.append(piece.fileName());
        sfv += name.toUtf8() + " 8cdc1683\n";
    }
    QFile list(folder.filePath(QStringLiteral("film.sfv")));
    if (!list.open(QIODevice::WriteOnly) || list.write(sfv) != sfv.size())
        return 1;
    list.close();

    QLoggingCategory::setFilterRules(QStringLiteral("grelisto.checksums.debug=true"));
    qInstallMessageHandler(countReads);
    for (const char *round : {"first", "second"}) {
        filesRead = 0;
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpuStart = std::clock();
        const Checksums::Plan plan = Checksums::planFor(paths, folder.filePath(QStringLiteral("out.mkv")));
        const qint64 took = timer.nsecsElapsed();
        const double cpu = static_cast<double>(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
        qsizetype checked = 0;
        for (const auto &expected : plan.pieces)
            checked += expected ? 1 : 0;
        std::printf("%s plan: %d pieces, %.1f ms (%.1f ms of CPU), %d checksum file(s) read, %lld with a digest\n",
                    round, count, static_cast<double>(took) / 1e6, cpu, filesRead, static_cast<long long>(checked));
    }
    return 0;
}
