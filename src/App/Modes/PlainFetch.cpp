/*
 * Starts all the URLs at once on one curl multi handle, throws the bodies away and notes when each
 * transfer finished. One loop drives the transfers until they are done, one fails or the deadline
 * passes.
 */
#include "App/Modes/PlainFetch.h"

#include "Platform/Elapsed.h"
#include "Platform/Http.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace {

// Must report the full size as taken: a smaller number makes libcurl abort the transfer with a
// write error.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

}

PlainFetch::Result PlainFetch::all(const QList<QUrl> &urls, int deadlineMs)
{
    Http::initialize();
    Result result;
    // A URL that has not finished when the loop ends keeps -1.
    result.doneMs.assign(size_t(urls.size()), -1);
    CURLM *multi = curl_multi_init();
    std::vector<std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>> easies;
    const auto since = std::chrono::steady_clock::now();
    for (qsizetype i = 0; i < urls.size(); ++i) {
        CURL *easy = curl_easy_init();
        const QByteArray url = urls[i].toEncoded();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        // Stores the URL's index in the handle itself, because transfers finish in any order and
        // the time has to land in the right slot.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void *>(i));
        curl_multi_add_handle(multi, easy);
        easies.emplace_back(easy, &curl_easy_cleanup);
    }
    // Starts at the number of URLs so that the loop is entered; with no URLs it is skipped.
    int running = int(urls.size());
    while (running > 0 && result.error.isEmpty()) {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            void *index = nullptr;
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &index);
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            const size_t at = reinterpret_cast<size_t>(index);
            result.doneMs[at] = Elapsed::msSince(since);
            if (message->data.result != CURLE_OK)
                result.error = QString::fromUtf8(curl_easy_strerror(message->data.result));
            else if (status != 200)
                result.error = QStringLiteral("status ") + QString::number(status);
        }
        if (Elapsed::msSince(since) > deadlineMs)
            result.error = QStringLiteral("timed out");
        else if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // The handles are detached from the multi handle before they are freed, and the multi handle
    // goes last.
    for (auto &easy : easies)
        curl_multi_remove_handle(multi, easy.get());
    easies.clear();
    curl_multi_cleanup(multi);
    return result;
}
