/*
 * Keeps one OpenGL texture per picture key while frames keep asking for it. A frame calls
 * beginFrame(), then textureFor() for each picture it draws, which stamps that entry with the
 * frame number. It then calls endFrame(), which deletes every entry not stamped in this frame.
 * release() drops all entries at once.
 */
#include "Grelmark/View/ImageTextures.h"

namespace grelmark {

const ImageTextures::Texture& ImageTextures::textureFor(QOpenGLExtraFunctions& gl,
                                                        const render::ImageQuad& quad) {
    // A rejected picture also keeps its entry, with id 0, so later frames get that empty texture
    // back without the size being checked again.
    auto [it, added] = entries_.try_emplace(quad.key);
    Entry& e = it->second;
    e.lastFrame = frame_;
    if (!added) return e.texture;
    GLint maxSide = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (!quad.rgba || quad.pictureWidth < 1 || quad.pictureHeight < 1 || quad.pictureWidth > maxSide ||
        quad.pictureHeight > maxSide)
        return none_;
    gl.glGenTextures(1, &e.texture.id);
    gl.glBindTexture(GL_TEXTURE_2D, e.texture.id);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // RGBA8 rows are always multiples of 4 bytes, and a row length of 0 means rows are packed at
    // the picture's own width.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, quad.pictureWidth, quad.pictureHeight, 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, quad.rgba);
    e.texture.width = quad.pictureWidth;
    e.texture.height = quad.pictureHeight;
    return e.texture;
}

void ImageTextures::endFrame(QOpenGLExtraFunctions& gl) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.lastFrame == frame_) {
            ++it;
            continue;
        }
        if (it->second.texture.id) gl.glDeleteTextures(1, &it->second.texture.id);
        it = entries_.erase(it);
    }
}

void ImageTextures::release(QOpenGLExtraFunctions* gl) {
    if (gl)
        for (auto& [key, e] : entries_)
            if (e.texture.id) gl->glDeleteTextures(1, &e.texture.id);
    entries_.clear();
}

} // namespace grelmark
