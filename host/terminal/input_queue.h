#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>

namespace bw::terminal {

// Input a terminal has not taken yet, in the order it was written. Kept as the pieces it arrived
// in, so a long paste is never copied again while it drains.
class InputQueue {
public:
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    void push(std::string_view bytes)
    {
        if (bytes.empty())
            return;
        m_pieces.emplace_back(bytes);
        m_size += bytes.size();
    }

    // The bytes to write next: the rest of the oldest piece.
    std::span<const unsigned char> front() const
    {
        if (m_pieces.empty())
            return {};
        const std::string& piece = m_pieces.front();
        return { reinterpret_cast<const unsigned char*>(piece.data()) + m_offset, piece.size() - m_offset };
    }

    // Forgets `count` bytes of the front piece, which the terminal took.
    void pop(std::size_t count)
    {
        m_offset += count;
        m_size -= count;
        if (m_offset == m_pieces.front().size()) {
            m_pieces.pop_front();
            m_offset = 0;
        }
    }

    void clear()
    {
        m_pieces.clear();
        m_offset = 0;
        m_size = 0;
    }

private:
    std::deque<std::string> m_pieces;
    std::size_t m_offset = 0; // bytes of the front piece already taken
    std::size_t m_size = 0;
};

}
