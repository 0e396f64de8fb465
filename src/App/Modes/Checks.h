#pragma once
#include <QString>

// The self-tests' named checks: each prints one line, failures are counted,
// and the summary ends the process.
class Checks
{
public:
    // A: "PASS name" / "FAIL name". B: "ok    name" / "FAIL  name".
    enum class Form { A, B };

    explicit Checks(Form form) : m_form(form) {}

    void check(bool outcome, const QString &name);
    // A failed step that later checks depend on.
    void fail(const QString &name) { check(false, name); }
    // "ALL PASS" or "<n> FAILED", then the end with status 0 or 1.
    void finish();

private:
    Form m_form;
    int m_failures = 0;
};
