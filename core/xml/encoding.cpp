/*
 * Converts text between UTF-8 and other encodings with libxml2's handlers. For writing, output_to
 * opens a buffer whose callback appends the converted bytes to a string, and close_output flushes
 * it, so the string is complete only after the close. For reading, decode_text drives the handler
 * itself from one memory buffer into another.
 */
#include "core/xml/encoding.hpp"

#include <cerrno>
#include <climits>

namespace pellux {

int append_output(void* context, const char* buffer, int length) {
    static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
    return length;
}

xmlOutputBuffer* output_to(std::string& out, const std::string& encoding) {
    xmlCharEncodingHandler* handler = nullptr;
    if (!encoding.empty()) {
        handler = xmlFindCharEncodingHandler(encoding.c_str());
        if (handler == nullptr)
            return nullptr;
    }
    // The buffer keeps the address of `out`, which must therefore stay in place until
    // close_output.
    return xmlOutputBufferCreateIO(append_output, nullptr, &out, handler);
}

bool close_output(xmlOutputBuffer* buffer) {
    // Read first, because closing frees the buffer; the close also flushes, so its own result
    // counts too.
    bool ok = buffer->error == 0;
    return xmlOutputBufferClose(buffer) >= 0 && ok;
}

Expected<std::string> encode_text(std::string_view text, const std::string& encoding) {
    std::string out;
    xmlOutputBuffer* buffer = output_to(out, encoding);
    if (buffer == nullptr)
        return Cause::because("the encoding " + encoding + " is not known");
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        // The size has to fit the int that libxml2 takes; the buffer is open by now and has to be
        // released on this way out as well.
        xmlOutputBufferClose(buffer);
        return Cause::of_errno(EFBIG, "xmlOutputBufferWrite");
    }
    xmlOutputBufferWrite(buffer, static_cast<int>(text.size()), text.data());
    if (!close_output(buffer))
        return Cause::because("the text cannot be written in " + encoding);
    return out;
}

Expected<std::string> decode_text(std::string_view bytes, const std::string& encoding) {
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return Cause::of_errno(EFBIG, "xmlBufferAdd");
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoding.c_str());
    if (handler == nullptr)
        return Cause::because("the encoding " + encoding + " is not known");
    XmlBuffer in(xmlBufferCreate()), out(xmlBufferCreate());
    bool ok = in && out &&
              xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data()),
                           static_cast<int>(bytes.size())) == 0;
    // Each call converts what fits the room it makes (twice the input); the loop goes on
    // while it gets on. A remainder it cannot convert is a character cut short.
    while (ok && xmlBufferLength(in.get()) > 0) {
        int left = xmlBufferLength(in.get());
        // Input that does not shrink ends the loop, which would otherwise run forever: of three
        // bytes in UTF-16LE two are converted, and the third stays.
        ok = xmlCharEncInFunc(handler, out.get(), in.get()) != -2 &&
             xmlBufferLength(in.get()) < left;
    }
    // Comes before the test of `ok` so that the handler is released on failure too.
    xmlCharEncCloseFunc(handler);
    if (!ok)
        return Cause::because("the bytes are not text in " + encoding);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                       static_cast<size_t>(xmlBufferLength(out.get())));
}

} // namespace pellux
