#pragma once
// OpenGL textures of the pictures a frame shows, keyed by the pictures'
// keys (a line picture's id, or an image's store generation): a picture is
// uploaded once while it stays on screen and its texture is freed after the
// first frame that does not show it.

#include "Grelmark/Render/RowDrawData.h"

#include <QOpenGLExtraFunctions>

#include <unordered_map>

namespace grelmark {

class ImageTextures {
public:
    struct Texture {
        GLuint id = 0;
        int width = 0;
        int height = 0;
    };

    // Call with the frame's context current.
    void beginFrame() { ++frame_; }
    // The texture of `quad`'s picture, uploaded on first use; id 0 when the
    // picture is larger than the context's textures.
    const Texture& textureFor(QOpenGLExtraFunctions& gl, const render::ImageQuad& quad);
    // Frees the textures this frame did not use.
    void endFrame(QOpenGLExtraFunctions& gl);
    // Everything, with the context current (or lost: then only forgotten).
    void release(QOpenGLExtraFunctions* gl);

private:
    struct Entry {
        Texture texture;
        uint64_t lastFrame = 0;
    };
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t frame_ = 0;
    Texture none_;
};

} // namespace grelmark
