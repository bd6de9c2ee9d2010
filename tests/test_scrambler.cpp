// The character-shift scrambler of the stored sample list.
#include "common/SettingsStore.h"
#include "filelist/Scrambler.h"
#include "support/TestEnvironment.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Builds a byte array from integer codes. Codes above 127 go into a signed char but keep their bit
// pattern, so the scrambler still sees 0..255.
QByteArray codes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values) {
        bytes.append(static_cast<char>(v));
    }
    return bytes;
}

QByteArray randomCodes(QRandomGenerator& rng, int length) {
    QByteArray bytes;
    bytes.reserve(length);
    for (int i = 0; i < length; ++i) {
        // bounded(1, 256) yields 1..255 and never 0, which keeps random input inside the range the
        // scrambler works on.
        bytes.append(static_cast<char>(rng.bounded(1, 256)));
    }
    return bytes;
}

} // namespace

class TestScrambler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void shiftsEachCode_data();
    void shiftsEachCode();
    void code255AlwaysWrapsToKeyCode();
    void keyRepeatsAlongText();
    void roundTripsEveryCode_data();
    void roundTripsEveryCode();
    void pathTextsRoundTripThroughStore_data();
    void pathTextsRoundTripThroughStore();
    void letsWindowEventsRun();

private:
    std::unique_ptr<TestEnvironment> env;
};

void TestScrambler::shiftsEachCode_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("scrambled");
    // The code is added to the key code at its position, and a sum above 255 has 255 taken off:
    // 200 + 100 = 300 becomes 45. A sum of exactly 255 stays, so results stay in 1..255.
    QTest::newRow("200 + 100 wraps to 45") << codes({200}) << codes({100}) << codes({45});
    QTest::newRow("20 + 100 gives 120") << codes({20}) << codes({100}) << codes({120});
    QTest::newRow("sum exactly 255 does not wrap") << codes({155}) << codes({100}) << codes({255});
    QTest::newRow("sum 256 wraps to 1") << codes({156}) << codes({100}) << codes({1});
    QTest::newRow("code 1") << codes({1}) << codes({100}) << codes({101});
    // Five codes against the first five key codes. For the last one, 255 + k − 255 = k, so a 255
    // always scrambles to the key code itself.
    QTest::newRow("quillpen, some codes wrap")
        << codes({200, 250, 1, 142, 255}) << QByteArray("quillpen")
        << codes({200 + 113 - 255, 250 + 117 - 255, 1 + 105, 142 + 108, 108});
    QTest::newRow("empty") << QByteArray() << QByteArray("quillpen") << QByteArray();
}

void TestScrambler::shiftsEachCode() {
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, scrambled);
    QCOMPARE(Scrambler::ScrambleCodes(plain, key), scrambled);
    // Unscrambling each expected result must give back the plain codes, so the shift has an
    // inverse on 1..255.
    QCOMPARE(Scrambler::UnscrambleCodes(scrambled, key), plain);
}

void TestScrambler::code255AlwaysWrapsToKeyCode() {
    const QByteArray key = Scrambler::SampleKey.toLatin1();
    // Three full key lengths of 255 show both the wrap to the key code and the key repeating from
    // its start.
    const QByteArray all255(3 * key.size(), static_cast<char>(255));
    QCOMPARE(Scrambler::ScrambleCodes(all255, key), key + key + key);
    QCOMPARE(Scrambler::UnscrambleCodes(key + key + key, key), all255);
}

void TestScrambler::keyRepeatsAlongText() {
    // The n-th code meets key position ((n - 1) mod 8) + 1: 17 equal codes give
    // the key's pattern twice and then its first code again.
    const QByteArray key("quillpen");
    const QByteArray scrambled = Scrambler::ScrambleCodes(QByteArray(17, 'A'), key);
    QCOMPARE(scrambled.size(), 17);
    for (int n = 0; n < 17; ++n) {
        // The index n is 0-based here, so key position n % 8 matches the 1-based rule in the
        // comment above. The 17th code meets the key's first code again.
        const int expected = 'A' + static_cast<unsigned char>(key.at(n % 8));
        QCOMPARE(static_cast<unsigned char>(scrambled.at(n)),
                 static_cast<unsigned char>(expected > 255 ? expected - 255 : expected));
    }
}

void TestScrambler::roundTripsEveryCode_data() {
    QTest::addColumn<QByteArray>("plain");
    QByteArray all;
    for (int c = 1; c <= 255; ++c) {
        all.append(static_cast<char>(c));
    }
    QTest::newRow("codes 1..255 in order") << all;
    // The fixed seed makes the random rows the same on each run. Logging it lets a failing row be
    // reproduced.
    constexpr quint32 Seed = 20210831;
    qInfo("random codes from seed %u", Seed);
    QRandomGenerator rng(Seed);
    // Lengths around one and two key lengths (7–9, 15–17) test where the key restarts. The longer
    // rows test large inputs.
    for (int length : {1, 7, 8, 9, 15, 16, 17, 255, 256, 1000, 4097, 32766, 40000}) {
        QTest::newRow(qPrintable(QString("random, length %1").arg(length)))
            << randomCodes(rng, length);
    }
}

void TestScrambler::roundTripsEveryCode() {
    QFETCH(QByteArray, plain);
    const QByteArray key = Scrambler::SampleKey.toLatin1();
    const QByteArray scrambled = Scrambler::ScrambleCodes(plain, key);
    QCOMPARE(scrambled.size(), plain.size());
    // A 0 would mean a sum wrapped outside 1..255.
    QVERIFY2(!scrambled.contains('\0'), "a scrambled code fell outside 1..255");
    QCOMPARE(Scrambler::UnscrambleCodes(scrambled, key), plain);
}

void TestScrambler::pathTextsRoundTripThroughStore_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain paths") << QString("/opt/app/Samples/a.flac|/opt/app/Samples/b.txt");
    QTest::newRow("Latin-1 letters") << QString::fromUtf8("/home/jöran/Übung/ø.flac");
    QTest::newRow("beyond Latin-1") << QString::fromUtf8("/home/ä/音楽/Пример|/x/🎵.flac");
    QTest::newRow("blanks, commas, quotes") << QString("/a b/\"c\", d;e#f.flac");
}

void TestScrambler::pathTextsRoundTripThroughStore() {
    QFETCH(QString, text);
    const QString scrambled = Scrambler::ScrambleText(text, Scrambler::SampleKey);
    // The check also runs for the rows beyond Latin-1, so those characters must already be codes
    // in 1..255 when the text is scrambled.
    for (const QChar c : scrambled) {
        QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
    }
    // An empty text is only compared after the round trip, since there is nothing to shift.
    if (!text.isEmpty()) {
        QVERIFY(scrambled != text);
    }
    // The scrambled text is written to and read back from the settings store before unscrambling,
    // so codes from 1..255 must survive storage.
    SettingsStore::Write("Snapshot", scrambled);
    const QString stored = SettingsStore::Read("Snapshot", "missing");
    QCOMPARE(Scrambler::UnscrambleText(stored, Scrambler::SampleKey), text);
}

void TestScrambler::letsWindowEventsRun() {
    bool ran = false;
    // The test never starts an event loop itself. A zero timer posted before the call can only run
    // if ScrambleCodes processes pending events while it works.
    QTimer::singleShot(0, [&] { ran = true; });
    Scrambler::ScrambleCodes(QByteArray(100, 'x'), "quillpen");
    QVERIFY(ran);
}

QTEST_MAIN(TestScrambler)
#include "test_scrambler.moc"
