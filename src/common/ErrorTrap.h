#pragma once

#include "system/AppError.h"

#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The error trap of a routine that does substantial work. The routine's
// statements are numbered steps (its error-report line labels); the trap keeps
// the number of the last step reached. When a step fails, the trap shows one
// "Application Error" box and the routine goes on with the next step.
//
//     ErrorTrap trap(owner, "in Marrowby2021/08/31.Form1.Form_Load ");
//     trap.step(100, [&] { LoadSkin(); });
//     if (trap.test(104, [&] { return PathExists(cursorFile); }))   // failure -> true
//         trap.step(106, [&] { loadCursor(); });
//     if (trap.exitTest(100, [&] { return converting; }))          // failure -> false
//         return;
class ErrorTrap {
public:
    ErrorTrap(QWidget* owner, QString location);

    // Runs one step; a failure is reported and swallowed. True when it succeeded.
    template <typename Body> bool step(int line, Body&& body) {
        line_ = line;
        return guarded([&] { std::forward<Body>(body)(); });
    }

    // The test of a conditional block: a test that fails counts as passed, so
    // the block is entered.
    template <typename Predicate> bool test(int line, Predicate&& predicate) {
        return evaluate(line, std::forward<Predicate>(predicate), true);
    }

    // The test of a guarded exit or jump: a test that fails skips the exit.
    template <typename Predicate> bool exitTest(int line, Predicate&& predicate) {
        return evaluate(line, std::forward<Predicate>(predicate), false);
    }

    int line() const { return line_; }
    const QString& location() const { return location_; }

    // Reports a failure at the current line.
    void report(const QString& description);

    // The full text of the "Application Error" box.
    static QString errorText(const QString& description, const QString& location, int line);

private:
    template <typename Predicate> bool evaluate(int line, Predicate&& predicate, bool onFailure) {
        line_ = line;
        bool result = onFailure;
        guarded([&] { result = predicate(); });
        return result;
    }

    template <typename Body> bool guarded(Body&& body) {
        try {
            body();
            return true;
        } catch (const AppError& e) {
            report(e.description());
        } catch (const std::exception& e) {
            report(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }

    QWidget* owner_;
    QString location_;
    int line_ = 0;
};
