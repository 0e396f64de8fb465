#pragma once
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// Names what a picture shows: identifiers with confidences, in the
// classifier's own order. The library keeps the confident ones as an image's
// tags and automatic description.
class Labeler {
public:
    struct Observation {
        QString identifier; // may hold "_" between words, as "cloudy_sky"
        float confidence = 0;
    };

    virtual ~Labeler() = default;
    // Empty when classifying fails or finds nothing.
    virtual QList<Observation> classify(const QImage &image) const = 0;

    // The default: this system has no image classifier, so no labels.
    static std::shared_ptr<const Labeler> none();
};
