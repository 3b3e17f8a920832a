// sampledata jpeg IN.png OUT.jpg
// Writes a picture as the baseline JPEG the game's start-up pictures are
// ("splash.jpg", "loader.jpg"). The pictures themselves are SVG sources in
// assets/loose, rendered by rsvg-convert; this step only encodes, with fixed
// settings, so the same PNG always gives the same bytes. Any alpha is laid
// over black.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

bool readPng(const char* path, int* w, int* h, std::vector<std::uint8_t>* rgb)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path))
        return false;
    img.format = PNG_FORMAT_RGB;
    *w = static_cast<int>(img.width);
    *h = static_cast<int>(img.height);
    rgb->assign(PNG_IMAGE_SIZE(img), 0);
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&img, &black, rgb->data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

bool writeJpeg(const char* path, int w, int h, const std::vector<std::uint8_t>& rgb)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rp = const_cast<std::uint8_t*>(&rgb[static_cast<size_t>(cinfo.next_scanline) * w * 3]);
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[1]) != "jpeg") {
        std::fprintf(stderr, "usage: sampledata jpeg IN.png OUT.jpg\n");
        return 2;
    }
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    if (!readPng(argv[2], &w, &h, &rgb)) {
        std::fprintf(stderr, "sampledata: %s is not a PNG picture that can be read\n", argv[2]);
        return 1;
    }
    if (!writeJpeg(argv[3], w, h, rgb)) {
        std::fprintf(stderr, "sampledata: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
