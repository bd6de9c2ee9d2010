#pragma once

#include "support/FakePrompts.h"

#include <QString>
#include <QTemporaryDir>

// Isolates a test from the real user: a temporary HOME, desktop and settings
// folder, and scripted prompts in place of real dialogs. Create one per test
// case (init) so every case starts from an empty settings store.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    FakePrompts prompts;

    // A fresh temporary folder for the test's own files (no trailing '/').
    QString root() const { return dir_.path(); }
    QString desktop() const;
    QString settingsFile() const;

private:
    QTemporaryDir dir_;
};
