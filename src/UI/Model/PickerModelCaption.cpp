// Captions: the base image, the two lines, the preview and the insertion.
#include "UI/Model/PickerModel.h"

#include "Insert/CaptionRenderer.h"
#include "Platform/Dispatch.h"
#include "Platform/Images.h"
#include "UI/Model/PickerRules.h"

#include <QPointer>

namespace {

// Longest side handed to the renderer for the preview only. Insertion passes on the base image
// itself, not the scaled preview.
constexpr int previewMaxSide = 560;

}

using namespace PickerRules;

// Opens the caption in two stages: the state is set at once with no base image, then the full file
// is fetched and decoded. Until the base arrives, insertCaption and updateCaptionPreview return
// early, so text typed meanwhile is kept and rendered once the image is there.
void PickerModel::beginCaption()
{
    if (m_caption || showingCollectionList() || m_selected < 0 || m_selected >= m_results.size())
        return;
    // Copied, because the callbacks below run later, when the results may already have been
    // replaced.
    const Meme meme = m_results[m_selected];
    setCaption(CaptionState{meme, std::nullopt, QString(), QString()});
    setCaptionPreview(std::nullopt);
    setCaptionFocus(0);
    setCaptionFocusToken(m_captionFocusToken + 1);

    // The state is set first: a cached image answers before this returns.
    // The decode runs on a worker, within the image layer's size limits; its
    // answer counts only while the caption is still for this meme.
    QPointer<PickerModel> self(this);
    m_store.ensureFull(meme, [self, id = meme.id](std::optional<QUrl> file) {
        if (!self || !self->m_caption || self->m_caption->meme.id != id)
            return;
        // Without a readable local file there is nothing to draw on, so the caption closes instead
        // of waiting for good.
        if (!file || !file->isLocalFile()) {
            self->cancelCaption();
            return;
        }
        Dispatch::async(Dispatch::QoS::userInitiated, [self, id, path = file->toLocalFile()] {
            QImage image = Images::decodeFile(path);
            // Back on the main thread before the model is touched. The same check is repeated
            // because the caption can be closed or changed during the decode.
            Dispatch::main([self, id, image = std::move(image)] {
                if (!self || !self->m_caption || self->m_caption->meme.id != id)
                    return;
                if (image.isNull()) {
                    self->cancelCaption();
                    return;
                }
                self->m_caption->base = image;
                emit self->captionChanged();
                self->updateCaptionPreview();
            });
        });
    });
}

void PickerModel::cancelCaption()
{
    setCaption(std::nullopt);
    setCaptionPreview(std::nullopt);
    // A counter rather than a flag, so that each request for focus is a change of value.
    setFocusToken(m_focusToken + 1);
}

void PickerModel::insertCaption()
{
    if (!m_caption || !m_caption->base)
        return;
    // Copied before the callbacks run, so the values passed stay valid even if a callback changes
    // the caption.
    const CaptionState state = *m_caption;
    // Two blank lines count as no caption and the plain meme is inserted. Text that isn't blank is
    // passed on untrimmed.
    if (trimBlanks(state.top).isEmpty() && trimBlanks(state.bottom).isEmpty()) {
        if (onInsert)
            onInsert(state.meme);
    } else if (onInsertCaptioned) {
        onInsertCaptioned(state.meme, *state.base, state.top, state.bottom);
    }
    setCaption(std::nullopt);
    setCaptionPreview(std::nullopt);
}

PickerModel::TextBinding PickerModel::captionBinding(bool top)
{
    // The getter and setter may outlive the model or the caption, so both check again on each
    // call. With no caption the getter gives an empty string and the setter changes nothing.
    QPointer<PickerModel> self(this);
    return {
        [self, top] {
            if (!self || !self->m_caption)
                return QString();
            return top ? self->m_caption->top : self->m_caption->bottom;
        },
        [self, top](const QString &text) {
            if (!self)
                return;
            if (self->m_caption) {
                (top ? self->m_caption->top : self->m_caption->bottom) = text;
                emit self->captionChanged();
            }
            self->updateCaptionPreview();
        },
    };
}

void PickerModel::updateCaptionPreview()
{
    if (!m_caption || !m_caption->base)
        return;
    // When the renderer gives no image, the previous preview stays in place.
    if (auto preview = CaptionRenderer::render(*m_caption->base, m_caption->top, m_caption->bottom, previewMaxSide))
        setCaptionPreview(std::move(preview));
}
