#pragma once

#include <QString>

// The per-user settings store: application "Velmora", section "Tessarine", one
// text value per key. Each value is written the moment it changes.
namespace SettingsStore {

// The stored text, or the default when the key is missing. A key stored as the
// empty text gives the empty text.
QString Read(const QString& key, const QString& defaultText);
QString Read(const QString& key, int defaultNumber);

// Creates or replaces the key's text. Throws AppError 75 when the store's file
// cannot be written (it is a folder, or may not be written); the store then
// still reads what the file holds, never the text that was not saved.
void Write(const QString& key, const QString& text);

// Reads a key as a truth value: "True"/"False" (any letter case) or a number
// (non-zero is true). Anything else throws AppError 13 (type mismatch).
bool ReadTruth(const QString& key, int defaultNumber);

// Parses a truth text by the rules of ReadTruth.
bool parseTruth(const QString& text);

// The INI file behind the store.
QString fileName();

} // namespace SettingsStore
