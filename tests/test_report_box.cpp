// The closing report box of the real prompts: the summary line, then every
// per-file line in a read-only area the user can scroll, select and copy, in a
// box no taller than the screen however many lines there are.
#include "app/QtPrompts.h"
#include "common/AppTitle.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

class TestReportBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longReportFitsTheScreenAndCanBeCopied_data();
    void longReportFitsTheScreenAndCanBeCopied();
};

void TestReportBox::longReportFitsTheScreenAndCanBeCopied_data() {
    QTest::addColumn<int>("lineCount");
    QTest::newRow("3 lines") << 3;
    QTest::newRow("80 lines") << 80;
    QTest::newRow("5000 lines") << 5000;
}

void TestReportBox::longReportFitsTheScreenAndCanBeCopied() {
    QFETCH(int, lineCount);
    QStringList lines;
    for (int i = 1; i <= lineCount; ++i) {
        lines.append(QString("/music/Track %1.flac: not converted: the source file is empty "
                             "(0 bytes)")
                         .arg(i));
    }
    const QString summary =
        QString("Done. 0 of %1 files converted; %1 need attention.").arg(lineCount);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();

    bool seen = false;
    const auto inspect = [&](QDialog* box) {
        seen = true;
        QCOMPARE(box->windowTitle(), applicationTitle());
        QVERIFY2(
            box->frameGeometry().height() <= room.height(),
            qPrintable(QString("%1 > %2").arg(box->frameGeometry().height()).arg(room.height())));
        QVERIFY(room.contains(box->geometry()));
        QVERIFY(box->findChild<QLabel*>()->text() == summary);
        auto* area = box->findChild<QPlainTextEdit*>("reportLines");
        QVERIFY(area);
        QVERIFY(area->isReadOnly());
        QCOMPARE(area->toPlainText(), lines.join('\n'));
        // Every line is there to scroll to; none is cut at the right for short ones.
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        if (lineCount > 40) {
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
        }
        // Select all and copy, as a person would.
        area->setFocus();
        area->selectAll();
        area->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), lines.join('\n'));
        QPushButton* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(ok && ok->isVisible());
        QVERIFY(room.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        ok->click();
    };
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            inspect(box);
            if (box->isVisible()) {
                box->done(0); // a failed check above must not leave the box waiting
            }
        }
    });
    QtPrompts prompts;
    prompts.report(nullptr, summary, lines.join('\n'));
    QVERIFY(seen);
}

QTEST_MAIN(TestReportBox)
#include "test_report_box.moc"
