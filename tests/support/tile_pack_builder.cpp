/*
 * Writes an MBTiles-shaped SQLite file from the metadata pairs and tiles gathered by chained
 * calls, and makes solid-colour PNG and JPEG bytes with cairo to serve as tile bodies. meta() and
 * tile() only append, and write() is const, so one builder can write the same content to several
 * files. Failures go to gtest through ADD_FAILURE rather than being thrown, so the test carries on
 * and any later check sees the partial file.
 */
#include "tests/support/tile_pack_builder.h"

#include "platform/ui/raster_image.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kest {

// Pairs are kept in call order with no check for repeats, so a repeated name gives two metadata
// rows.
TilePackBuilder& TilePackBuilder::meta(std::string name, std::string value) {
    meta_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// The row is stored exactly as given; nothing here flips it between TMS and XYZ order.
TilePackBuilder& TilePackBuilder::tile(int zoom, int column, int tmsRow, std::string data) {
    tiles_.push_back(Tile{zoom, column, tmsRow, std::move(data)});
    return *this;
}

TilePackBuilder& TilePackBuilder::withoutMetadata() {
    metadata_ = false;
    return *this;
}

std::filesystem::path TilePackBuilder::write(const std::filesystem::path& file) const {
    std::error_code ec;
    // The old file is removed first, since CREATE TABLE on a file that already has the tables
    // would fail; a missing file only sets ec and is not an error.
    std::filesystem::remove(file, ec);
    sqlite3* db = nullptr;
    // SQLite can hand back a handle even when the open fails, which is why the handle is closed on
    // this path too.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot create " << file;
        sqlite3_close(db);
        return file;
    }
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
    };
    exec("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)");
    if (metadata_) exec("CREATE TABLE metadata (name TEXT, value TEXT)");
    // One statement pointer serves both inserts and is finalized after each.
    sqlite3_stmt* s = nullptr;
    if (metadata_) {
        sqlite3_prepare_v2(db, "INSERT INTO metadata VALUES (?1, ?2)", -1, &s, nullptr);
        for (const auto& [name, value] : meta_) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the bound strings need not outlive
            // the step.
            sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, value.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
    // The tiles table is always created and filled, so an empty tile list still gives a valid file
    // with an empty table.
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?1, ?2, ?3, ?4)", -1, &s, nullptr);
    for (const Tile& t : tiles_) {
        sqlite3_bind_int(s, 1, t.zoom);
        sqlite3_bind_int(s, 2, t.column);
        sqlite3_bind_int(s, 3, t.row);
        sqlite3_bind_blob(s, 4, t.data.data(), int(t.data.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return file;
}

namespace {

// The 0xRRGGBB value is split into channels, e.g. 0x336699 gives 0.2, 0.4 and 0.6; the opaque
// paint covers the whole ARGB32 surface.
cairo_surface_t* solidSurface(std::uint32_t rgb, int side) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

}  // namespace

std::string solidPng(std::uint32_t rgb, int side) {
    cairo_surface_t* surface = solidSurface(rgb, side);
    return RasterImage(surface).pngData();  // takes the surface over
}

// JPEG is lossy, so decoded pixels can differ slightly from rgb, which PNG bytes do not.
std::string solidJpeg(std::uint32_t rgb, int side) {
    cairo_surface_t* surface = solidSurface(rgb, side);
    // The raster image takes the surface over.
    return RasterImage(surface).jpegData(0.95);
}

}  // namespace kest
