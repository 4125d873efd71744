#include "formats/office/office_package.h"

namespace fft::formats {

void OfficePackage::AddBytes(std::string_view name, std::string_view bytes, bool stored) {
    EndPart();
    if (stored) {
        zip_.AddStored(name, bytes);
    } else {
        zip_.AddDeflated(name, bytes);
    }
}

XmlWriter& OfficePackage::StartPart(std::string_view name) {
    EndPart();
    part_ = std::make_unique<XmlWriter>(&zip_.StartDeflated(name));
    return *part_;
}

bool OfficePackage::EndPart() {
    if (part_ == nullptr) return zip_.EndMember();
    // A failure of the part's own stream is the output's, which the zip
    // writer's sink has recorded already.
    part_->Finish();
    part_.reset();
    return zip_.EndMember();
}

bool OfficePackage::Finish() {
    EndPart();
    return zip_.Finish();
}

}  // namespace fft::formats
