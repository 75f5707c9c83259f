#pragma once

#include <QString>

// What went wrong, as a code: the windows turn it into a sentence. Below the windows no layer
// makes a sentence for the user; a failure carries this code, the system's error number and the
// name it concerns.
enum class Fault
{
    None,
    Cancelled, // the user stopped it
    System,    // the system said no: `error` holds the errno, `systemText` may hold its own words
};

// The one shape of an operation that can fail, in every layer below the windows.
struct Result
{
    Fault fault = Fault::None;
    int error = 0;      // errno where the system said no, else 0
    QString path;       // the file or folder the failure concerns, when it is not plain from the call
    QString systemText; // the system's own reason where no errno tells it (QSaveFile, QFile), else empty

    bool ok() const { return fault == Fault::None; }
    explicit operator bool() const { return ok(); }

    static Result success() { return {}; }
    static Result failure(Fault fault, int error = 0, QString path = {}, QString systemText = {})
    {
        Result result;
        result.fault = fault;
        result.error = error;
        result.path = std::move(path);
        result.systemText = std::move(systemText);
        return result;
    }
    static Result systemFailure(int error, QString path = {})
    {
        return failure(Fault::System, error, std::move(path));
    }
};
