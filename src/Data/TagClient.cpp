/*
 * Sends an image's bytes to the tagging server and turns the answer into either decoded tags or a
 * TagError whose kind decides what happens next. requestTags makes one exchange;
 * requestTagsRetrying wraps it, repeats it for rateLimited alone and sleeps on the calling thread
 * in between. Nothing is kept between calls except the retry delay.
 */
#include "Data/TagClient.h"

#include "Data/AppAPI.h"
#include "Platform/Environment.h"

#include <QJsonObject>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kDefaultRetryDelay = 10;
constexpr int kAttempts = 5;

}

QString TagClient::TagError::message() const
{
    // The text field matters for other and the status for server; the two limit kinds have fixed
    // wording.
    switch (kind) {
    case Kind::server:
        return QStringLiteral("the tagging server answered HTTP ") + QString::number(status);
    case Kind::other:
        return text;
    case Kind::limit:
        return QStringLiteral("the tagging limit for this device is reached");
    case Kind::rateLimited:
        return QStringLiteral("the tagging server asked us to slow down");
    }
    return text;
}

double TagClient::parseRetryDelay(const std::optional<QString> &text)
{
    if (!text)
        return kDefaultRetryDelay;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return kDefaultRetryDelay;
    return value;
}

double TagClient::retryDelay()
{
    // Read on the first call and kept for the life of the process, so a later change to the
    // environment has no effect.
    static const double delay = parseRetryDelay(Environment::value(QStringLiteral("MEME_TAG_RETRY_DELAY")));
    return delay;
}

QString TagClient::percentEncode(const QString &text)
{
    QString out;
    for (const char32_t scalar : text.toUcs4()) {
        const auto category = QChar::category(scalar);
        // Both ranges rely on the order of QChar's categories: marks are followed directly by
        // numbers, and the letter categories are contiguous.
        const bool keep = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        const QString ch = QString::fromUcs4(&scalar, 1);
        if (keep) {
            out += ch;
            continue;
        }
        // One escape per UTF-8 byte: "a b" becomes "a%20b", while an accented letter is kept as it
        // is.
        for (const char byte : ch.toUtf8())
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

TagClient::TagResult TagClient::requestTags(const QByteArray &body, const QString &collection,
                                                        const QString &file)
{
    Http::Request request = AppAPI::request("POST", QStringLiteral("v1/import/tag"), 90000);
    // Encoding turns a line break in a name into %0A, so it cannot end the header.
    request.headers.append(Http::Header("X-Collection", percentEncode(collection).toUtf8()));
    request.headers.append(Http::Header("X-File", percentEncode(file).toUtf8()));
    request.headers.append(Http::Header("Content-Type", "application/octet-stream"));
    request.body = body;

    const Http::Response response = Http::perform(request);
    if (!response.completed())
        return TagError{TagError::Kind::other, 0, AppAPI::unreachable(response)};
    if (response.status == 200) {
        // Parsing with exceptions off yields a discarded value for malformed JSON instead of
        // throwing. A body that does not decode is reported as a server error with status 200.
        const auto body = nlohmann::json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
        if (auto tags = CollectionTags::decode(body))
            return *tags;
        return TagError{TagError::Kind::server, 200, {}};
    }
    if (response.status == 429) {
        // Status 429 has two meanings. The code "device_cap" gives limit, which is not retried;
        // any other body, even one that is not JSON, gives rateLimited.
        const auto object = AppAPI::jsonObject(response.body);
        if (object && object->value(QLatin1String("code")) == QJsonValue(QStringLiteral("device_cap")))
            return TagError{TagError::Kind::limit, 0, {}};
        return TagError{TagError::Kind::rateLimited, 0, {}};
    }
    return TagError{TagError::Kind::server, response.status, {}};
}

TagClient::TagResult TagClient::requestTagsRetrying(const QByteArray &body, const QString &collection,
                                                                const QString &file)
{
    TagResult result = TagError{}; // overwritten by the first attempt
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        result = requestTags(body, collection, file);
        const auto *error = std::get_if<TagError>(&result);
        if (!error || error->kind != TagError::Kind::rateLimited)
            return result;
        // No wait follows the last attempt. With the default delay the waits are 10, 20, 30 and 40
        // seconds, 100 in total.
        if (attempt < kAttempts)
            // Any finite delay is taken as given; only the conversion is bounded.
            QThread::msleep(static_cast<unsigned long>(
                std::min(retryDelay() * attempt * 1000, double(std::numeric_limits<unsigned long>::max() / 2))));
    }
    return result;
}
