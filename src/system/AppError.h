#pragma once

#include <QString>
#include <exception>

// Error numbers of the failures this program raises and reports. They are the
// classic run-time error numbers, so an error report reads the same as always.
namespace ErrNo {
constexpr int InvalidArgument = 5;
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int FileAlreadyOpen = 55;
constexpr int DiskFull = 61;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int BufferTooSmall = 20476;
} // namespace ErrNo

// The classic description text for an error number ("Overflow", "Path not found", ...).
QString describeError(int number);

// The one failure type of the program: a number and a description. Every
// trapped routine catches it (ErrorTrap) and reports it in the "Application Error" box.
class AppError : public std::exception {
public:
    AppError(int number, QString description);
    explicit AppError(int number);

    int number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

    // Maps an errno value of a failed file-system call to the error numbers above.
    static AppError fromErrno(int err);

private:
    int number_;
    QString description_;
    QByteArray utf8_;
};
