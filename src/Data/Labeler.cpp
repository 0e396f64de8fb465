/*
 * Shares one stateless labeler that returns no observations, whatever picture it is asked to
 * classify.
 */
#include "Data/Labeler.h"

namespace {

class NoLabels final : public Labeler {
public:
    QList<Observation> classify(const QImage &) const override { return {}; }
};

}

std::shared_ptr<const Labeler> Labeler::none()
{
    static const auto shared = std::make_shared<const NoLabels>();
    return shared;
}
