// The error trap: the report text and how a trapped routine goes on after a failure.
#include "common/AppTitle.h"
#include "common/ErrorTrap.h"
#include "support/TestEnvironment.h"
#include "system/AppError.h"

#include <QtTest>

#include <stdexcept>

namespace {

// The location string every report in these tests carries; errorText appends "at line N" after its
// trailing space.
const QString Location = QStringLiteral("in Marrowby2021/08/31.Form1.Form_Load ");

// Throws the AppError for the given error number, so the tests can fail a step with a known
// message.
void failWith(int number) {
    throw AppError(number);
}

// A trapped routine that fails at its second step; its caller is trapped too.
QStringList innerRoutine(QStringList& trail) {
    ErrorTrap trap(nullptr, "in Corvinel2021/08/31.AddFolder.GetSubDirectories2016 ");
    trap.step(100, [&] { trail << "inner 100"; });
    trap.step(102, [&] { failWith(ErrNo::PathNotFound); });
    trap.step(104, [&] { trail << "inner 104"; });
    return trail;
}

} // namespace

class TestErrorTrap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportTextToTheCharacter();
    void failingStepReportsAndNextRuns();
    void failingConditionEntersItsBlock();
    void failingExitTestSkipsTheExit();
    void nestedTrappedRoutineReportsOnce();
    void applicationTitle_data();
    void applicationTitle();
};

// The exact report: message, CRLF, location, "at line" and the number, two CRs, then the fixed
// request sentence followed by SupportEmail.
void TestErrorTrap::reportTextToTheCharacter() {
    const QString text = ErrorTrap::errorText("Overflow", Location, 176);
    QCOMPARE(text, QString("Overflow\r\nin Marrowby2021/08/31.Form1.Form_Load at line 176\r\r"
                           "Please email screenshot of this message to ") +
                       SupportEmail);
}

// step returns true when its body finished and false when it threw; either way the next step runs.
void TestErrorTrap::failingStepReportsAndNextRuns() {
    TestEnvironment env;
    QStringList trail;
    ErrorTrap trap(nullptr, Location);
    QVERIFY(trap.step(100, [&] { trail << "100"; }));
    // The throw ends this step's body, so "102 never ends" is never appended.
    QVERIFY(!trap.step(102, [&] {
        trail << "102 begins";
        failWith(ErrNo::Overflow);
        trail << "102 never ends";
    }));
    QVERIFY(trap.step(104, [&] { trail << "104"; }));
    QCOMPARE(trail, QStringList({"100", "102 begins", "104"}));
    // The report names the failing step's number, 102.
    QCOMPARE(env.prompts.errors(), QStringList{ErrorTrap::errorText("Overflow", Location, 102)});
    // line() holds the number of the last step run, here 104, not the failed one.
    QCOMPARE(trap.line(), 104);
}

// A condition that throws is reported and counts as true, so its block is entered.
void TestErrorTrap::failingConditionEntersItsBlock() {
    TestEnvironment env;
    ErrorTrap trap(nullptr, Location);
    bool entered = false;
    if (trap.test(176, []() -> bool { throw AppError(ErrNo::TypeMismatch); })) {
        entered = true;
    }
    QVERIFY(entered);
    QCOMPARE(env.prompts.errors().size(), 1);
    QVERIFY(env.prompts.errors().first().startsWith("Type mismatch\r\n"));
    QVERIFY(env.prompts.errors().first().contains("at line 176\r\r"));
    // A test that works gives its own answer, with no report.
    QVERIFY(!trap.test(178, [] { return false; }));
    QCOMPARE(env.prompts.errors().size(), 1);
}

// For exitTest a throwing condition counts as false, so the exit is not taken; a std::exception
// that is not an AppError is reported with its what() text as the message.
void TestErrorTrap::failingExitTestSkipsTheExit() {
    TestEnvironment env;
    ErrorTrap trap(nullptr, Location);
    QVERIFY(!trap.exitTest(100, []() -> bool { throw std::runtime_error("boom"); }));
    QVERIFY(trap.exitTest(100, [] { return true; }));
    QCOMPARE(env.prompts.errors().size(), 1);
    QVERIFY(env.prompts.errors().first().startsWith("boom\r\n"));
}

// The inner trap reports and absorbs the failure, so outer step 150 finishes normally and only one
// report is made, naming the inner location and line.
void TestErrorTrap::nestedTrappedRoutineReportsOnce() {
    TestEnvironment env;
    QStringList trail;
    ErrorTrap outer(nullptr, Location);
    outer.step(150, [&] { innerRoutine(trail); });
    outer.step(152, [&] { trail << "outer 152"; });
    QCOMPARE(trail, QStringList({"inner 100", "inner 104", "outer 152"}));
    QCOMPARE(env.prompts.errors().size(), 1);
    QVERIFY(env.prompts.errors().first().contains(
        "in Corvinel2021/08/31.AddFolder.GetSubDirectories2016 at line 102"));
}

// Each row pairs a product name with the derived title.
void TestErrorTrap::applicationTitle_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    QTest::newRow("one word kept") << "Tessarine"
                                   << "Tessarine";
    QTest::newRow("last word dropped") << "Tessarine Converter"
                                       << "Tessarine";
    QTest::newRow("short name still cut once") << "A B"
                                               << "A";
    // The last word is dropped at least once when there is a space, then again until the title
    // fits in 40: the 58-character name loses "2021", "desktop", "the" and "for", leaving 37
    // characters.
    QTest::newRow("cut until 40") << "Tessarine FLAC to MP3 batch converter for the desktop 2021"
                                  << "Tessarine FLAC to MP3 batch converter";
}

void TestErrorTrap::applicationTitle() {
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(deriveApplicationTitle(product), title);
    // The rule as an invariant: at most 40 characters, unless the name has no space to cut at.
    QVERIFY(deriveApplicationTitle(product).size() <= 40 || !product.contains(' '));
}

QTEST_MAIN(TestErrorTrap)
#include "test_error_trap.moc"
