// Where the media framework reads a movie from: a regular file on disk, or the bytes of an entry of
// a pack in an anonymous file in memory, kept for as long as the movie lives; both opened by the
// program's one opener. Refusals say why in torv.movie.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace movie_module {

class MovieSource {
public:
    ~MovieSource();
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;
    MovieSource(MovieSource&& other) noexcept;
    MovieSource& operator=(MovieSource&& other) noexcept;

    // The address the framework opens: the file:// address of the descriptor held here.
    const std::string& Address() const { return address_; }

    // Nothing for what is not a regular file with bytes in it, or an entry that cannot be read.
    static std::optional<MovieSource> Open(const std::string& path);
    // An anonymous file of these bytes; nothing when there is no room for it.
    static std::optional<MovieSource> InMemory(const void* bytes, std::size_t size);

private:
    MovieSource() = default;
    std::string address_;
    int fd_ = -1;  // the file's, open while the movie lives
};

}  // namespace movie_module
