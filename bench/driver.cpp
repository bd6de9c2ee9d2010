// The benchmark driver: works the real main window offscreen and prints its
// figures as key=value lines for bench/run.
//
//   tessarine_bench convert FLAC_DIR OUT_DIR TOOL_DIR   one "Start Converting" batch
//   tessarine_bench scan ROOT RUNS                      "Add All FLAC File(s) In Folder"
//   tessarine_bench list COUNT                          list append, clear, sample load
//   tessarine_bench gentree ROOT FOLDERS FILES          writes the scan corpus
//   tessarine_bench genfolder FOLDER FILES              one folder of many FLAC files
#include "BenchPrompts.h"
#include "app/FileListView.h"
#include "app/Form1.h"
#include "common/ProgramFolder.h"
#include "filelist/FileList.h"
#include "filelist/SampleFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

BenchPrompts benchPrompts;

void print(const char* key, double value) {
    std::printf("%s=%.3f\n", key, value);
    std::fflush(stdout);
}

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

long peakRssKb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lets the window's pending events (paints, layouts) run out.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// A 10 ms timer on the window; the longest gap between its ticks (or between
// the start of the measurement and the first tick, or the last tick and the end)
// tells how long the window went without serving its events.
class GapMeter {
public:
    explicit GapMeter(QWidget* window) : timer_(window) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        clock_.start();
        timer_.start();
    }
    void begin() {
        measuring_ = true;
        last_ = clock_.nsecsElapsed();
    }
    void end() {
        tick();
        measuring_ = false;
    }
    double maxGapMs() const { return static_cast<double>(maxGap_) / 1e6; }

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        if (measuring_) {
            maxGap_ = std::max(maxGap_, now - last_);
        }
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 maxGap_ = 0;
    bool measuring_ = false;
};

// The window as the program starts it, with settings in a private folder.
struct Session {
    QTemporaryDir home;
    Form1* window = nullptr;

    Session() {
        QDir(home.path()).mkpath(QStringLiteral("home/Desktop"));
        QDir(home.path()).mkpath(QStringLiteral("config"));
        qputenv("HOME", QFile::encodeName(home.path() + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           home.path() + QStringLiteral("/config"));
        // A program folder of our own, with three sample files.
        const QString programFolder = home.path() + QStringLiteral("/program");
        QDir(programFolder).mkpath(QStringLiteral("Samples"));
        for (int i = 1; i <= 3; ++i) {
            QFile sample(programFolder + QStringLiteral("/Samples/Sample %1.flac").arg(i));
            sample.open(QIODevice::WriteOnly);
        }
        ProgramFolder::overridePath(programFolder);
        setPrompts(&benchPrompts);
        window = new Form1;
        window->setUnloadAction([] {});
        window->Form_Load();
        window->show();
        settle();
    }
    ~Session() {
        delete window;
        setPrompts(nullptr);
        ProgramFolder::overridePath(QString());
    }
};

int convert(const QString& flacDir, const QString& outDir, const QString& toolDir) {
    qputenv("TEMP", QFile::encodeName(toolDir));
    Session session;
    Form1& w = *session.window;
    QStringList names =
        QDir(flacDir).entryList({QStringLiteral("*.flac")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        FileList::AddPath(w.ListView1, flacDir + QLatin1Char('/') + name);
    }
    w.Option1->setChecked(true);
    w.Text1->setText(outDir);
    w.Combo1->setEditText(QStringLiteral("128 kbps"));
    settle();

    GapMeter gaps(&w);
    QElapsedTimer clock;
    gaps.begin();
    clock.start();
    w.PushButton2->click();
    const double batchMs = msSince(clock);
    gaps.end();

    const auto made = QDir(outDir).entryList({QStringLiteral("*.mp3")}, QDir::Files).size();
    if (benchPrompts.shown != QStringList{QStringLiteral("Done.")} || made != names.size()) {
        std::fprintf(stderr, "convert: %d of %d files converted; shown: %s\n", int(made),
                     int(names.size()), qPrintable(benchPrompts.shown.join(QLatin1String(" / "))));
        return 1;
    }
    print("files", static_cast<double>(names.size()));
    print("batch_ms", batchMs);
    print("gap_ms", gaps.maxGapMs());
    print("rss_kb", static_cast<double>(peakRssKb()));
    return 0;
}

int scan(const QString& root, int runs) {
    Session session;
    Form1& w = *session.window;
    benchPrompts.folderAnswer = root;
    GapMeter gaps(&w);
    double best = -1;
    int items = 0;
    // The first run warms the caches and is not counted.
    for (int run = 0; run <= runs; ++run) {
        w.PushButton4->click(); // "Clear List"
        settle();
        QElapsedTimer clock;
        if (run > 0) {
            gaps.begin();
        }
        clock.start();
        w.PushButton3->click();
        const double ms = msSince(clock);
        if (run > 0) {
            gaps.end();
            best = best < 0 ? ms : std::min(best, ms);
        }
        items = FileList::itemCount(w.ListView1);
        settle();
    }
    if (!benchPrompts.shown.isEmpty()) {
        std::fprintf(stderr, "scan: shown: %s\n",
                     qPrintable(benchPrompts.shown.join(QLatin1String(" / "))));
        return 1;
    }
    print("items", items);
    print("scan_ms", best);
    print("gap_ms", gaps.maxGapMs());
    return 0;
}

QStringList manyPaths(int count) {
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        paths.append(QStringLiteral("/home/listener/Music/Artist %1/Album %2/%3 - Track %4.flac")
                         .arg(i / 500)
                         .arg(i / 12)
                         .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                         .arg(i));
    }
    return paths;
}

int list(int count) {
    Session session;
    Form1& w = *session.window;
    const QStringList paths = manyPaths(count);
    constexpr int Runs = 3;

    // The program: one AddPath per path into ListView1, then "Clear List".
    double appendMs = -1;
    double clearMs = -1;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (const QString& path : paths) {
            FileList::AddPath(w.ListView1, path);
        }
        settle(); // the list lays itself out and paints
        const double a = msSince(clock);
        if (FileList::itemCount(w.ListView1) != count) {
            return 1;
        }
        clock.start();
        w.PushButton4->click();
        settle();
        const double c = msSince(clock);
        if (FileList::itemCount(w.ListView1) != 0) {
            return 1;
        }
        appendMs = run == 0 ? a : std::min(appendMs, a);
        clearMs = run == 0 ? c : std::min(clearMs, c);
    }

    // The baseline: a plain list of the same size on the same window, filled in
    // one call and cleared.
    auto* plain = new QTreeWidget(&w);
    plain->setGeometry(w.ListView1->geometry());
    plain->show();
    settle();
    double plainAppendMs = -1;
    double plainClearMs = -1;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QList<QTreeWidgetItem*> items;
        items.reserve(count);
        for (const QString& path : paths) {
            items.append(new QTreeWidgetItem(QStringList{path}));
        }
        plain->addTopLevelItems(items);
        settle();
        const double a = msSince(clock);
        clock.start();
        plain->clear();
        settle();
        const double c = msSince(clock);
        plainAppendMs = run == 0 ? a : std::min(plainAppendMs, a);
        plainClearMs = run == 0 ? c : std::min(plainClearMs, c);
    }
    delete plain;
    print("append_ms", appendMs);
    print("clear_ms", clearMs);
    print("plain_append_ms", plainAppendMs);
    print("plain_clear_ms", plainClearMs);

    // Sample load over a full list: the program's LoadSampleFiles against the
    // same existence checks and look-ups in a QStringList of the same paths.
    for (const QString& path : paths) {
        FileList::AddPath(w.ListView1, path);
    }
    settle();
    const QString samples = SampleFiles::SampleFolder();
    SampleFiles::StoreSampleList();
    double sampleMs = -1;
    double plainSampleMs = -1;
    for (int run = 0; run < Runs * 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        SampleFiles::LoadSampleFiles(w.ListView1, &w);
        const double s = msSince(clock);
        if (FileList::itemCount(w.ListView1) != count + 3) {
            std::fprintf(stderr, "sample load added %d items\n",
                         FileList::itemCount(w.ListView1) - count);
            return 1;
        }
        for (int i = 0; i < 3; ++i) {
            delete w.ListView1->topLevelItem(count);
        }
        QStringList plainList = paths;
        const QStringList sampleNames = QDir(samples).entryList(QDir::Files, QDir::Name);
        clock.start();
        for (const QString& name : sampleNames) {
            const QString path = samples + name;
            if (QFile::exists(path) && !plainList.contains(path)) {
                plainList.append(path);
            }
        }
        const double p = msSince(clock);
        if (plainList.size() != count + 3) {
            return 1;
        }
        sampleMs = run == 0 ? s : std::min(sampleMs, s);
        plainSampleMs = run == 0 ? p : std::min(plainSampleMs, p);
    }
    print("sample_ms", sampleMs);
    print("plain_sample_ms", plainSampleMs);
    return 0;
}

// An empty file at `path`, as the corpora hold them; false (said on standard
// error) when it cannot be made.
bool makeEmptyFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.constData());
        return false;
    }
    ::close(fd);
    return true;
}

// 20 000 folders (each folder's parent is an earlier one, eight children
// apiece, so the tree is a few levels deep) and the files spread evenly over
// them; every fifth file is FLAC, some with an upper-case extension.
int gentree(const QString& root, int folders, int files) {
    QDir().mkpath(root);
    QList<QByteArray> paths{QFile::encodeName(root)};
    paths.reserve(folders + 1);
    for (int i = 1; i <= folders; ++i) {
        const QByteArray path = paths.at((i - 1) / 8) + "/Folder " + QByteArray::number(i);
        if (::mkdir(path.constData(), 0755) != 0) {
            std::perror(path.constData());
            return 1;
        }
        paths.append(path);
    }
    for (int j = 0; j < files; ++j) {
        const char* ext = j % 5 != 0 ? ".wav" : (j % 25 == 0 ? ".FLAC" : ".flac");
        if (!makeEmptyFile(paths.at(1 + j % folders) + "/Track " + QByteArray::number(j) + ext)) {
            return 1;
        }
    }
    return 0;
}

// One folder holding `files` empty FLAC files ("Track 1.flac" ...; every
// tenth with an upper-case extension), as a large music folder has them.
int genfolder(const QString& folder, int files) {
    QDir().mkpath(folder);
    const QByteArray base = QFile::encodeName(folder);
    for (int j = 1; j <= files; ++j) {
        const char* ext = j % 10 == 0 ? ".FLAC" : ".flac";
        if (!makeEmptyFile(base + "/Track " + QByteArray::number(j) + ext)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i) {
            a << QString::fromLocal8Bit(argv[i]);
        }
        return a;
    }();
    const QString mode = args.value(0);
    if (mode == QLatin1String("gentree") && args.size() == 4) {
        return gentree(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    }
    if (mode == QLatin1String("genfolder") && args.size() == 3) {
        return genfolder(args.at(1), args.at(2).toInt());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    if (mode == QLatin1String("convert") && args.size() == 4) {
        return convert(args.at(1), args.at(2), args.at(3));
    }
    if (mode == QLatin1String("scan") && args.size() == 3) {
        return scan(args.at(1), args.at(2).toInt());
    }
    if (mode == QLatin1String("list") && args.size() == 2) {
        return list(args.at(1).toInt());
    }
    std::fprintf(stderr,
                 "usage: tessarine_bench convert FLAC_DIR OUT_DIR TOOL_DIR | scan ROOT "
                 "RUNS | list COUNT | gentree ROOT FOLDERS FILES | genfolder FOLDER FILES\n");
    return 2;
}
