#pragma once

#include <QString>

// The product name shown in the caption.
inline const QString ProductName = QStringLiteral("Tessarine");

// The address of the error report's "Please email screenshot..." line.
inline const QString SupportEmail = QStringLiteral("support@velmora.example");

// The maker's home page, opened now and then at start-up.
inline const QString HomePageAddress = QStringLiteral("https://velmora.example/tessarine/");

// Derives the application title from a product name: drop the last blank and
// everything after it, at least once and again while longer than 40 characters.
// A name without any blank is kept whole.
QString deriveApplicationTitle(const QString& productName);

// Sets the application title: the title of every message box without one of its own.
void SetApplicationTitle(const QString& productName);

// The application title in force; the product name until SetApplicationTitle runs.
QString applicationTitle();
