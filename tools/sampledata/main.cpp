// sampledata OUTDIR
// Draws the loose pictures that sit beside the data pack: "splash.jpg" and
// "loader.jpg" (the two start-up pictures) and "logo.png". Everything is drawn
// procedurally so that the sample data is ours and reproducible byte for byte.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba; // R, G, B, A per pixel

    Image(int width, int height) : w(width), h(height), rgba(static_cast<size_t>(width) * height * 4, 0) {}

    void blend(int x, int y, float r, float g, float b, float a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0.0f)
            return;
        std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        a = std::fmin(a, 1.0f);
        p[0] = static_cast<std::uint8_t>(p[0] + (r * 255.0f - p[0]) * a);
        p[1] = static_cast<std::uint8_t>(p[1] + (g * 255.0f - p[1]) * a);
        p[2] = static_cast<std::uint8_t>(p[2] + (b * 255.0f - p[2]) * a);
        p[3] = static_cast<std::uint8_t>(std::fmin(255.0f, p[3] + a * (255.0f - p[3])));
    }

    void disc(float cx, float cy, float rad, float r, float g, float b, float a)
    {
        for (int y = static_cast<int>(cy - rad - 1); y <= static_cast<int>(cy + rad + 1); ++y)
            for (int x = static_cast<int>(cx - rad - 1); x <= static_cast<int>(cx + rad + 1); ++x) {
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                float cover = std::fmin(1.0f, std::fmax(0.0f, rad - d + 0.5f));
                blend(x, y, r, g, b, a * cover);
            }
    }
};

// Evening sky over a sea, with a low sun and a few rocket trails.
Image drawScene(bool night)
{
    Image im(800, 600);
    for (int y = 0; y < 600; ++y) {
        float t = y / 600.0f;
        for (int x = 0; x < 800; ++x) {
            float r, g, b;
            if (y < 400) {
                float s = y / 400.0f;
                r = night ? 0.05f + 0.25f * s : 0.35f + 0.6f * s;
                g = night ? 0.05f + 0.10f * s : 0.45f + 0.25f * s;
                b = night ? 0.20f + 0.25f * s : 0.85f - 0.3f * s;
            } else {
                float s = (t - 400.0f / 600.0f) * 3.0f;
                r = 0.05f + 0.1f * (1 - s);
                g = 0.25f + 0.2f * (1 - s);
                b = 0.45f + 0.2f * (1 - s);
                float ripple = 0.03f * std::sin(x * 0.07f + y * 0.9f);
                r += ripple;
                g += ripple;
                b += ripple;
            }
            im.blend(x, y, r, g, b, 1.0f);
        }
    }
    im.disc(560, 400, 70, 1.0f, night ? 0.95f : 0.75f, night ? 0.85f : 0.3f, 0.95f);
    for (int i = 0; i < 5; ++i) {
        float cx = 120.0f + i * 130.0f, cy = 120.0f + (i % 2) * 60.0f;
        float hue[3] = {i % 3 == 0 ? 1.0f : 0.4f, i % 3 == 1 ? 1.0f : 0.5f, i % 3 == 2 ? 1.0f : 0.4f};
        for (int k = 0; k < 24; ++k) {
            float ang = k * 6.2831853f / 24.0f;
            for (int step = 4; step < 40; step += 3)
                im.disc(cx + std::cos(ang) * step, cy + std::sin(ang) * step, 2.2f, hue[0], hue[1], hue[2],
                        1.0f - step / 44.0f);
        }
    }
    return im;
}

Image drawLogo()
{
    Image im(256, 128);
    // A row of coloured tiles, the game's puzzle pieces, on a clear background.
    const float colours[4][3] = {{0.95f, 0.3f, 0.3f}, {0.3f, 0.8f, 0.35f}, {0.3f, 0.5f, 0.95f}, {0.95f, 0.8f, 0.2f}};
    for (int i = 0; i < 4; ++i)
        for (int y = 32; y < 96; ++y)
            for (int x = 16 + i * 58; x < 66 + i * 58; ++x) {
                float shade = 1.0f - (y - 32) / 160.0f;
                im.blend(x, y, colours[i][0] * shade, colours[i][1] * shade, colours[i][2] * shade, 1.0f);
            }
    return im;
}

bool writeJpeg(const std::filesystem::path& path, const Image& im)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(im.w);
    cinfo.image_height = static_cast<JDIMENSION>(im.h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<size_t>(im.w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = &im.rgba[static_cast<size_t>(cinfo.next_scanline) * im.w * 4];
        for (int x = 0; x < im.w; ++x)
            std::memcpy(&row[static_cast<size_t>(x) * 3], src + x * 4, 3);
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

bool writePng(const std::filesystem::path& path, const Image& im)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(im.w);
    img.height = static_cast<png_uint_32>(im.h);
    img.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&img, path.c_str(), 0, im.rgba.data(), 0, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sampledata OUTDIR\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "sampledata: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = writeJpeg(out / "splash.jpg", drawScene(false)) && writeJpeg(out / "loader.jpg", drawScene(true)) &&
              writePng(out / "logo.png", drawLogo());
    if (!ok) {
        std::fprintf(stderr, "sampledata: cannot write the pictures into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
