// Who sits at the workstation: the Windows user and computer, and the patron names
// that PC-reservation and kiosk products leave in the registry, ini files and the
// machine environment.
#pragma once

#include <string>

// SAM: the text between the first and second "|" of the "Command" value.
bool ParseSamCommand(const char* value, std::string* cardNumber);
// SAM 10: up to the first blank, the text after the first "=" met before it.
bool ParseSam10Params(const char* value, std::string* cardNumber);

// The sources read again in every poll cycle. Each answers whether it yielded a value.
bool ReadMyPCName(char* name, size_t size);  // MyPC, else LibShield; found = non-empty MyPC or any LibShield
bool ReadLibkiName(char* name, size_t size);
bool ReadSam11SmartCardId(char* id, size_t size);

class UserInfo {
public:
    UserInfo();  // runs the detection
    UserInfo(const UserInfo& other) = default;
    UserInfo& operator=(const UserInfo& other) = default;

    const char* GetUser() const { return user_; }
    const char* GetComputer() const { return computer_; }
    const char* GetMyPCName() const { return mypcName_; }
    const char* GetEnvisionwareName() const { return pcresName_; }
    const char* GetCompriseCardNo() const { return samCardNo_; }
    const char* GetCompriseSmartCardId() const { return sam11SmartCardId_; }
    const char* GetNetloanUserName() const { return netloanName_; }
    const char* GetLibkiUserName() const { return libkiName_; }
    // The Windows user or computer name held a character that the ANSI code page cannot
    // represent: its field is empty rather than a look-alike of another name.
    bool UserRefused() const { return userRefused_; }
    bool ComputerRefused() const { return computerRefused_; }

private:
    char user_[256] = {};
    char computer_[256] = {};
    char mypcName_[256] = {};
    char pcresName_[256] = {};
    char samCardNo_[256] = {};
    char sam11SmartCardId_[256] = {};
    char netloanName_[256] = {};
    char libkiName_[256] = {};
    bool userRefused_ = false;
    bool computerRefused_ = false;
};
