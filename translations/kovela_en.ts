<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="tr_TR">
<context>
    <name>AppActions</name>
    <message>
        <source>Otomatik başlatma ayarlanamadı</source>
        <translation>Could not set up autostart</translation>
    </message>
    <message>
        <source>Anahtar kopyalandı</source>
        <translation>Key copied</translation>
    </message>
    <message>
        <source>Anahtar çalışıyor</source>
        <translation>The key works</translation>
    </message>
    <message>
        <source>Bu anahtarla cihaz bulunamadı</source>
        <translation>No device found with this key</translation>
    </message>
    <message>
        <source>Diğer bilgisayarda da aynı anahtar girili olmalı.</source>
        <translation>The other computer must have the same key entered.</translation>
    </message>
    <message>
        <source>Yeni anahtar üretilsin mi?</source>
        <translation>Generate a new key?</translation>
    </message>
    <message>
        <source>Diğer cihazlara yeni anahtarı girmen gerekecek.</source>
        <translation>You will need to enter the new key on your other devices.</translation>
    </message>
    <message>
        <source>Adres geçersiz</source>
        <translation>Invalid address</translation>
    </message>
    <message>
        <source>Güncelleme denetlenemez</source>
        <translation>Cannot check for updates</translation>
    </message>
    <message>
        <source>Bağlı cihaz yok</source>
        <translation>No connected devices</translation>
    </message>
    <message>
        <source>Aynı ağda Kovela Sync açık başka bir cihaz bulunamadı.</source>
        <translation>No other device running Kovela Sync was found on this network.</translation>
    </message>
    <message>
        <source>Taşınamadı</source>
        <translation>Could not move</translation>
    </message>
    <message>
        <source>Kovela Sync&apos;i dosya yöneticisinde Uygulamalar klasörüne (~/Applications) kendin taşı, sonra oradan aç.</source>
        <translation>Move Kovela Sync to the Applications folder (~/Applications) in your file manager, then open it from there.</translation>
    </message>
    <message>
        <source>Anahtar dosyada saklanıyor</source>
        <translation>Key stored in a file</translation>
    </message>
    <message>
        <source>Anahtar dosyaya yazılamadı</source>
        <translation>Could not write the key to a file</translation>
    </message>
    <message>
        <source>Fare izinleri sıfırlansın mı?</source>
        <translation>Reset mouse permissions?</translation>
    </message>
    <message>
        <source>Bu bilgisayarı fare ve klavyesiyle kontrol etmesine izin verdiğin cihazlar bir dahaki sefere yeniden sorulur.</source>
        <translation>Devices you allowed to control this computer with their mouse and keyboard will be asked again next time.</translation>
    </message>
    <message>
        <source>Bu anahtarla bulunan cihazlar: %1</source>
        <translation>Devices found with this key: %1</translation>
    </message>
    <message>
        <source>Diğer bilgisayarda da aynı anahtar girili olmalı. Başka anahtarlı cihaz: %1</source>
        <translation>The other computer must have the same key entered. Device with a different key: %1</translation>
    </message>
    <message>
        <source>%1

Hiçbir şey değiştirilmedi.</source>
        <translation>%1

Nothing was changed.</translation>
    </message>
    <message>
        <source>Yapılandırma klasörüne yazılamıyor: %1</source>
        <translation>Cannot write to the configuration folder: %1</translation>
    </message>
    <message>
        <source>Otomatik başlatma dosyası (~/.config/autostart) yazılamadı.

%1</source>
        <translation>Could not write the autostart file (~/.config/autostart).

%1</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>ekransız hizmet: pano izlenmez; gelen metinler geçmişe, dosyalar gelen kutusuna gider</source>
        <translation>headless service: the clipboard is not watched; incoming texts go to the history, files to the inbox</translation>
    </message>
    <message>
        <source>Pano izlenemiyor</source>
        <translation>Cannot watch the clipboard</translation>
    </message>
    <message>
        <source>FAIL fare ve klavye paylaşımı bu oturumda yok</source>
        <translation>FAIL mouse and keyboard sharing is not available in this session</translation>
    </message>
    <message>
        <source>Kovela Sync güncellendi</source>
        <translation>Kovela Sync updated</translation>
    </message>
    <message>
        <source>Pano artık izlenmiyor: %1.</source>
        <translation>The clipboard is no longer watched: %1.</translation>
    </message>
    <message>
        <source>Yeni sürüm: %1</source>
        <translation>New version: %1</translation>
    </message>
</context>
<context>
    <name>Bluetooth</name>
    <message>
        <source>zaman aşımı</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>Kovela servisi bulunamadı</source>
        <translation>Kovela service not found</translation>
    </message>
    <message>
        <source>Bluetooth ile eşleştin. Artık pano bu cihazla ortak.</source>
        <translation>Paired over Bluetooth. The clipboard is now shared with this device.</translation>
    </message>
    <message>
        <source>Eşleştirilemedi</source>
        <translation>Could not pair</translation>
    </message>
    <message>
        <source>Cihaz artık yakında görünmüyor.</source>
        <translation>The device is no longer visible nearby.</translation>
    </message>
    <message>
        <source>anahtar üretilemedi</source>
        <translation>could not generate a key</translation>
    </message>
    <message>
        <source>anahtar mühürlenemedi</source>
        <translation>could not seal the key</translation>
    </message>
    <message>
        <source>Bluetooth bağlantısı kurulamadı: %1</source>
        <translation>Could not connect over Bluetooth: %1</translation>
    </message>
    <message>
        <source>Eşleşti: %1</source>
        <translation>Paired with %1</translation>
    </message>
    <message>
        <source>%1 şu an başka bir eşleştirmeyle meşgul.</source>
        <translation>%1 is busy with another pairing right now.</translation>
    </message>
    <message>
        <source>%1 eşleştirmeyi onaylamadı.</source>
        <translation>%1 did not confirm the pairing.</translation>
    </message>
    <message>
        <source>%1 zamanında onay vermedi.</source>
        <translation>%1 did not confirm in time.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Kovela Sync çalışmıyor: bu kullanıcının oturumunda soketi yanıt vermedi. Tepsi programını başlat ya da ekransız hizmeti aç: systemctl --user start kovela-sync</source>
        <translation>Kovela Sync is not running: its socket in this user&apos;s session did not answer. Start the tray program or the headless service: systemctl --user start kovela-sync</translation>
    </message>
    <message>
        <source>açık</source>
        <translation>on</translation>
    </message>
    <message>
        <source>kapalı</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Eşitleme kapalı. Açmak için: kovela-sync sync on</source>
        <translation>Sync is off. To turn it on: kovela-sync sync on</translation>
    </message>
    <message>
        <source>Sabitler dolu; önce birinin sabitlemesini kaldır.</source>
        <translation>Pins are full; unpin one first.</translation>
    </message>
    <message>
        <source>Anahtar en az 8 karakter olmalı.</source>
        <translation>The key must be at least 8 characters.</translation>
    </message>
    <message>
        <source>Kovela Sync şu an başka isteklerle meşgul; biraz sonra tekrar dene.</source>
        <translation>Kovela Sync is busy with other requests; try again in a moment.</translation>
    </message>
    <message>
        <source>Metin çok uzun (en fazla 1 MB).</source>
        <translation>Text too long (1 MB at most).</translation>
    </message>
    <message>
        <source>Metin boş.</source>
        <translation>Text is empty.</translation>
    </message>
    <message>
        <source>Metin UTF-8 değil.</source>
        <translation>Text is not UTF-8.</translation>
    </message>
    <message>
        <source>Çalışan Kovela Sync bu komutu bilmiyor (daha eski bir sürüm olabilir).</source>
        <translation>The running Kovela Sync does not know this command (it may be an older version).</translation>
    </message>
    <message>
        <source>bilinmeyen bir hata</source>
        <translation>an unknown error</translation>
    </message>
    <message>
        <source>izin yok</source>
        <translation>not allowed</translation>
    </message>
    <message>
        <source>yok</source>
        <translation>none</translation>
    </message>
    <message>
        <source>ekransız hizmet</source>
        <translation>headless service</translation>
    </message>
    <message>
        <source>tepsi programı</source>
        <translation>tray program</translation>
    </message>
    <message>
        <source>izleniyor</source>
        <translation>watched</translation>
    </message>
    <message>
        <source>izlenmiyor</source>
        <translation>not watched</translation>
    </message>
    <message>
        <source>Bilinen cihaz yok.</source>
        <translation>No known devices.</translation>
    </message>
    <message>
        <source>(elle eklenen)</source>
        <translation>(added by hand)</translation>
    </message>
    <message>
        <source>yerel ağ</source>
        <translation>local network</translation>
    </message>
    <message>
        <source>elle eklenen adres</source>
        <translation>address added by hand</translation>
    </message>
    <message>
        <source>bağlı</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>sessiz</source>
        <translation>silent</translation>
    </message>
    <message>
        <source>Geçmiş boş.</source>
        <translation>History is empty.</translation>
    </message>
    <message>
        <source>Sabitler:</source>
        <translation>Pinned:</translation>
    </message>
    <message>
        <source>Panoya kondu; bağlı cihaz yok, gönderilecek kimse bulunamadı.</source>
        <translation>Put on the clipboard; no connected devices, nobody to send it to.</translation>
    </message>
    <message>
        <source>Bluetooth yok</source>
        <translation>no Bluetooth</translation>
    </message>
    <message>
        <source>Yakındaki eşleşmemiş cihazlar (eşleşmek için: kovela-sync pair --ble AD):</source>
        <translation>Unpaired devices nearby (to pair: kovela-sync pair --ble NAME):</translation>
    </message>
    <message>
        <source>Sabitlendi.</source>
        <translation>Pinned.</translation>
    </message>
    <message>
        <source>Sabitlemesi kaldırıldı.</source>
        <translation>Unpinned.</translation>
    </message>
    <message>
        <source>--limit 1 ile 100 arasında bir sayı ister.</source>
        <translation>--limit takes a number from 1 to 100.</translation>
    </message>
    <message>
        <source>--key bir anahtar ister (ya da standart girdiden okumak için -).</source>
        <translation>--key takes a key (or - to read it from standard input).</translation>
    </message>
    <message>
        <source>%1 başka bir şey almaz: %2</source>
        <translation>%1 takes nothing else: %2</translation>
    </message>
    <message>
        <source>copy tek bir metin ister (ya da standart girdi için -).</source>
        <translation>copy takes a single text (or - for standard input).</translation>
    </message>
    <message>
        <source>send en az bir dosya ister.</source>
        <translation>send takes at least one file.</translation>
    </message>
    <message>
        <source>%1 bir sıra numarası ister (kovela-sync history&apos;nin gösterdiği, 1&apos;den başlar).</source>
        <translation>%1 takes an item number (as kovela-sync history shows it, starting at 1).</translation>
    </message>
    <message>
        <source>sync on ya da sync off.</source>
        <translation>sync on or sync off.</translation>
    </message>
    <message>
        <source>pair ya --key ANAHTAR ya da --ble ister.</source>
        <translation>pair takes either --key KEY or --ble.</translation>
    </message>
    <message>
        <source>pair --key tek bir anahtar alır.</source>
        <translation>pair --key takes a single key.</translation>
    </message>
    <message>
        <source>pair --ble en fazla bir cihaz adı alır.</source>
        <translation>pair --ble takes at most one device name.</translation>
    </message>
    <message>
        <source>Komutlar (çalışan Kovela Sync&apos;e, tepsi programı ya da ekransız hizmet, bu kullanıcının Unix soketinden sorulur):
  status                  ad, anahtar izi (anahtarın kendisi asla), bağlantı noktası, pano ve fare/klavye
                          düzenekleri, paylaşımların durumu
  peers                   cihazlar: ad, adres, nasıl ulaşıldığı, son görülme
  history [--limit N]     geçmiş (en yeni N, 1-100, öntanımlı 20): metinlerin başı, görsellerin ve
                          dosyaların adı ve boyutu; ardından sabitler
  copy METİN|-            metni bu panoya koy ve gönder (- : standart girdiden, en fazla 1 MB)
  send DOSYA...           dosyaları gönder (kovela-share gibi); alıcılar onaylayınca biter
  pair --key ANAHTAR|-    anahtarı kullan (anahtar penceresindeki gibi düzeltilir; - : standart girdiden)
  pair --ble [CİHAZ]      yakındaki eşleşmemiş cihazları listele ya da biriyle Bluetooth&apos;la eşleş
  pin N / unpin N         geçmişin N. öğesini sabitle / N. sabitin sabitlemesini kaldır
  sync on|off             eşitlemeyi aç ya da kapat
  log [-f]                Kovela Sync&apos;in günlüğü (-f: yeni satırları izle)
Her komut --json alır: alan adları değişmeyen tek bir JSON nesnesi (log için satır başına bir nesne).

Çıkış durumu:
  0  oldu
  1  olmadı: Kovela Sync reddetti ya da yapamadı, ya da soket başka bir kullanıcıya ait olabilir
  2  komut satırında yanlışlık
  3  Kovela Sync çalışmıyor (soketi yanıt vermedi)
</source>
        <translation>Commands (asked of the running Kovela Sync, tray program or headless service, over this user&apos;s Unix socket):
  status                  name, key fingerprint (never the key itself), port, clipboard and mouse/keyboard
                          backends, what is shared
  peers                   devices: name, address, how it is reached, last seen
  history [--limit N]     history (newest N, 1-100, default 20): start of texts, name and size of images
                          and files; then the pinned items
  copy TEXT|-             put the text on this clipboard and send it (- : from standard input, 1 MB at most)
  send FILE...            send files (like kovela-share); ends when the receivers confirm
  pair --key KEY|-        use the key (tidied up as in the key window; - : from standard input)
  pair --ble [DEVICE]     list unpaired devices nearby, or pair with one over Bluetooth
  pin N / unpin N         pin history item N / unpin pinned item N
  sync on|off             turn sync on or off
  log [-f]                Kovela Sync&apos;s log (-f: follow new lines)
Every command takes --json: one JSON object with stable field names (one object per line for log).

Exit status:
  0  done
  1  failed: Kovela Sync refused or could not do it, or the socket may belong to another user
  2  mistake on the command line
  3  Kovela Sync is not running (its socket did not answer)
</translation>
    </message>
    <message numerus="yes">
        <source>%n sn önce</source>
        <translation>
            <numerusform>%n second ago</numerusform>
            <numerusform>%n seconds ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n dk önce</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sa önce</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message>
        <source>Böyle bir öğe yok: %1</source>
        <translation>No such item: %1</translation>
    </message>
    <message>
        <source>Yakında eşleşmemiş böyle bir cihaz yok: %1</source>
        <translation>No such unpaired device nearby: %1</translation>
    </message>
    <message>
        <source>Olmadı: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>%1, hedef %2</source>
        <translation>%1, target %2</translation>
    </message>
    <message>
        <source>%1, bu bilgisayarı yöneten: %2</source>
        <translation>%1, controlled by %2</translation>
    </message>
    <message>
        <source>dinlenemiyor (%1)</source>
        <translation>cannot listen (%1)</translation>
    </message>
    <message>
        <source>Ad:               %1</source>
        <translation>Name:             %1</translation>
    </message>
    <message>
        <source>Sürüm:            %1</source>
        <translation>Version:          %1</translation>
    </message>
    <message>
        <source>Çalışma biçimi:   %1</source>
        <translation>Mode:             %1</translation>
    </message>
    <message>
        <source>Anahtar izi:      %1</source>
        <translation>Key fingerprint:  %1</translation>
    </message>
    <message>
        <source>Bağlantı noktası: %1</source>
        <translation>Port:             %1</translation>
    </message>
    <message>
        <source>Pano:             %1 (%2)</source>
        <translation>Clipboard:        %1 (%2)</translation>
    </message>
    <message>
        <source>Fare ve klavye:   %1</source>
        <translation>Mouse &amp; keyboard: %1</translation>
    </message>
    <message>
        <source>Bluetooth:        %1</source>
        <translation>Bluetooth:        %1</translation>
    </message>
    <message>
        <source>Eşitleme:         %1</source>
        <translation>Sync:             %1</translation>
    </message>
    <message>
        <source>Dosyalar:         %1</source>
        <translation>Files:            %1</translation>
    </message>
    <message>
        <source>Telefon sayfası:  %1</source>
        <translation>Phone page:       %1</translation>
    </message>
    <message>
        <source>Bağlı cihaz:      %1</source>
        <translation>Connected:        %1</translation>
    </message>
    <message>
        <source>son görülme %1</source>
        <translation>last seen %1</translation>
    </message>
    <message>
        <source>[metin] %1 · %2</source>
        <translation>[text] %1 · %2</translation>
    </message>
    <message>
        <source>[görsel] %1 · %2</source>
        <translation>[image] %1 · %2</translation>
    </message>
    <message>
        <source>[dosya] %1 · %2</source>
        <translation>[file] %1 · %2</translation>
    </message>
    <message>
        <source>Dosya değil: %1</source>
        <translation>Not a file: %1</translation>
    </message>
    <message>
        <source>Anahtar değişti. Anahtar izi: %1</source>
        <translation>Key changed. Key fingerprint: %1</translation>
    </message>
    <message>
        <source>Eşleşme başladı: %1. İki bilgisayarda da aynı kodu onayla.</source>
        <translation>Pairing with %1 started. Confirm the same code on both computers.</translation>
    </message>
    <message>
        <source>Yakında eşleşmemiş cihaz yok (%1).</source>
        <translation>No unpaired devices nearby (%1).</translation>
    </message>
    <message>
        <source>Eşitleme %1.</source>
        <translation>Sync is %1.</translation>
    </message>
    <message>
        <source>Günlük okunamadı: %1</source>
        <translation>Cannot read the log: %1</translation>
    </message>
    <message>
        <source>Bilinmeyen komut: %1</source>
        <translation>Unknown command: %1</translation>
    </message>
    <message>
        <source>Bilinmeyen seçenek: %1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>Kullanım: kovela-sync KOMUT [--json] ...

%1</source>
        <translation>Usage: kovela-sync COMMAND [--json] ...

%1</translation>
    </message>
    <message numerus="yes">
        <source>Panoya kondu ve gönderildi (%n cihaz).</source>
        <translation>
            <numerusform>Put on the clipboard and sent (%n device).</numerusform>
            <numerusform>Put on the clipboard and sent (%n devices).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Kaydet</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Vazgeç</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Evet</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Eşleştir</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>İzin verirsen bu cihaz fare ve klavyeyle bu bilgisayarı kullanabilir. Bu cihazı tanımıyorsan Reddet.

İzinleri panel › Ayarlar › &quot;Fare izinlerini sıfırla&quot; ile geri alabilirsin.</source>
        <translation>If you allow it, this device can use this computer with its mouse and keyboard. If you don&apos;t know this device, press Deny.

You can take permissions back with panel › Settings › &quot;Reset mouse permissions&quot;.</translation>
    </message>
    <message>
        <source>Reddet</source>
        <translation>Deny</translation>
    </message>
    <message>
        <source>İzin ver</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>Kovela Sync çalışıyor</source>
        <translation>Kovela Sync is running</translation>
    </message>
    <message>
        <source>Tamam</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Eşleştirme anahtarı</source>
        <translation>Pairing key</translation>
    </message>
    <message>
        <source>Diğer bilgisayarda (Kovela Sync menüsünde) görünen anahtarı yaz.</source>
        <translation>Type the key shown on the other computer (in the Kovela Sync menu).</translation>
    </message>
    <message>
        <source>Cihazı IP ile ekle</source>
        <translation>Add device by IP</translation>
    </message>
    <message>
        <source>Cihazlar birbirini kendiliğinden bulamıyorsa karşı bilgisayarın IP adresini yaz (ör. 192.168.1.20).
Virgülle birden fazla yazabilirsin. Silmek için boş bırak.</source>
        <translation>If the devices cannot find each other, type the other computer&apos;s IP address (e.g. 192.168.1.20).
Separate several with commas. Leave empty to remove.</translation>
    </message>
    <message>
        <source>(ağ bağlantısı yok)</source>
        <translation>(no network connection)</translation>
    </message>
    <message>
        <source>Telefonu bağla</source>
        <translation>Connect a phone</translation>
    </message>
    <message>
        <source>Adresi kopyala</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>Bağlı tüm cihazlara gönderilecek dosyaları seç (bir seferde en fazla 100 MB)</source>
        <translation>Choose files to send to all connected devices (100 MB at most at a time)</translation>
    </message>
    <message>
        <source>Gönder</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Kod iki cihazda da aynı olmalı:

%1 %2

Aynıysa Eşleştir&apos;e bas. Bu cihazı tanımıyorsan Vazgeç.</source>
        <translation>The code must be the same on both devices:

%1 %2

If it is, press Pair. If you don&apos;t know this device, press Cancel.</translation>
    </message>
    <message>
        <source>%1 ile eşleştir?</source>
        <translation>Pair with %1?</translation>
    </message>
    <message>
        <source>%1 bu bilgisayarı kontrol etmek istiyor</source>
        <translation>%1 wants to control this computer</translation>
    </message>
    <message>
        <source>Simgesi sistem tepsisinde; tıklayınca panel açılır.

Diğer bilgisayarlarda Kovela Sync&apos;i açıp bu anahtarı gir:

%1

Aynı ağdaki cihazlar birbirini kendiliğinden bulur. Bir yerde kopyaladığın metin, görsel ya da dosya diğerlerinde yapıştırılmaya hazır olur.</source>
        <translation>Its icon is in the system tray; click it to open the panel.

Open Kovela Sync on your other computers and enter this key:

%1

Devices on the same network find each other on their own. Text, images or files you copy on one are ready to paste on the others.</translation>
    </message>
    <message>
        <source>Telefon aynı Wi-Fi&apos;deyken tarayıcısında şu adresi aç:

%1

Anahtar: %2

İpucu: Tarayıcının menüsündeki &quot;Ana ekrana ekle&quot; ile uygulama gibi kullanabilirsin.

Telefon erişimi şimdi açıldı. Sayfanın istekleri ve yanıtları eşleştirme anahtarıyla mühürlenir; anahtar ağda hiç gönderilmez. Yine de yalnızca güvendiğin ağlarda kullan. Menüden kapatabilirsin.</source>
        <translation>With the phone on the same Wi-Fi, open this address in its browser:

%1

Key: %2

Tip: use &quot;Add to Home screen&quot; in the browser&apos;s menu to use it like an app.

Phone access is now on. The page&apos;s requests and replies are sealed with the pairing key; the key itself never goes over the network. Still, use it only on networks you trust. You can turn it off from the menu.</translation>
    </message>
</context>
<context>
    <name>Engine</name>
    <message>
        <source>Bağlantı noktası açılamadı</source>
        <translation>Could not open the port</translation>
    </message>
    <message>
        <source>Eşleştirme anahtarı değişti</source>
        <translation>Pairing key changed</translation>
    </message>
    <message>
        <source>Önceki anahtar saklanmamıştı ya da okunamadı; bu bilgisayar şimdi yeni bir anahtar kullanıyor. Diğer bilgisayarlarla yeniden eşleşmek için onların anahtarını menüdeki “Eşleştirme anahtarı” altından “Başka cihazın anahtarını gir…” ile bu bilgisayara gir.</source>
        <translation>The previous key was not stored or could not be read; this computer now uses a new key. To pair with your other computers again, enter their key here with “Enter another device&apos;s key…” under “Pairing key” in the menu.</translation>
    </message>
    <message>
        <source>Anahtar kaydedilemedi</source>
        <translation>Could not save the key</translation>
    </message>
    <message>
        <source>Sabitlenemedi</source>
        <translation>Could not pin</translation>
    </message>
    <message>
        <source>Metin çok uzun (en çok 16 KB).</source>
        <translation>Text too long (16 KB at most).</translation>
    </message>
    <message>
        <source>Görsel kullanılamadı</source>
        <translation>Image could not be used</translation>
    </message>
    <message>
        <source>Şüpheli deneme engellendi</source>
        <translation>Suspicious attempt blocked</translation>
    </message>
    <message>
        <source>Birçok adresten yanlış anahtar denendi; telefon erişimi 10 dakika kapalı.</source>
        <translation>Wrong keys were tried from many addresses; phone access is off for 10 minutes.</translation>
    </message>
    <message>
        <source>Eşitleme kapalı</source>
        <translation>Sync is off</translation>
    </message>
    <message>
        <source>Göndermek için menüden “Eşitleme açık”ı işaretle.</source>
        <translation>To send, check “Sync on” in the menu.</translation>
    </message>
    <message>
        <source>Bağlı cihaz yok</source>
        <translation>No connected devices</translation>
    </message>
    <message>
        <source>Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı.</source>
        <translation>Kovela Sync must be running on the other computer, on the same network.</translation>
    </message>
    <message>
        <source>Gönderiliyor…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>Gönderildi</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Alıcı yanıt vermedi</source>
        <translation>The receiver did not answer</translation>
    </message>
    <message>
        <source>Gönderim iptal edildi</source>
        <translation>Sending cancelled</translation>
    </message>
    <message>
        <source>Bağlantı koptu</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>Dosya alıcı için çok büyük</source>
        <translation>File too large for the receiver</translation>
    </message>
    <message>
        <source>Alıcı anahtarı tanımadı</source>
        <translation>The receiver did not recognise the key</translation>
    </message>
    <message>
        <source>Dosya bozuk ulaştı</source>
        <translation>The file arrived damaged</translation>
    </message>
    <message>
        <source>Alıcı reddetti (HTTP %1)</source>
        <translation>The receiver refused (HTTP %1)</translation>
    </message>
    <message>
        <source>Metin mühürlenemedi</source>
        <translation>Could not seal the text</translation>
    </message>
    <message>
        <source>Görsel çok büyük</source>
        <translation>Image too large</translation>
    </message>
    <message>
        <source>100 MB&apos;tan büyük görseller gönderilmiyor.</source>
        <translation>Images larger than 100 MB are not sent.</translation>
    </message>
    <message>
        <source>Dosyalar çok büyük</source>
        <translation>Files too large</translation>
    </message>
    <message>
        <source>Dosyalar çok büyük (en fazla 100 MB)</source>
        <translation>Files too large (100 MB at most)</translation>
    </message>
    <message>
        <source>Dosya gönderilemedi</source>
        <translation>Could not send file</translation>
    </message>
    <message>
        <source>Klasörler gönderilmiyor</source>
        <translation>Folders are not sent</translation>
    </message>
    <message>
        <source>Şimdilik sadece dosyalar gönderilebiliyor.</source>
        <translation>For now only files can be sent.</translation>
    </message>
    <message>
        <source>Dosya gönderilirken değişti</source>
        <translation>The file changed while being sent</translation>
    </message>
    <message>
        <source>Dosya okunamadı</source>
        <translation>Could not read the file</translation>
    </message>
    <message>
        <source>İptal edildi</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>Geçersiz adres</source>
        <translation>Invalid address</translation>
    </message>
    <message>
        <source>Dosya kaydedilemedi</source>
        <translation>Could not save the file</translation>
    </message>
    <message>
        <source>%1. 10 saniyede bir yeniden denenecek.</source>
        <translation>%1. Retrying every 10 seconds.</translation>
    </message>
    <message>
        <source>Yeni anahtar dosyaya yazılamadı; Kovela Sync kapanınca önceki anahtar geri gelir: %1</source>
        <translation>Could not write the new key to %1; the previous key comes back when Kovela Sync quits.</translation>
    </message>
    <message>
        <source>Yeni cihaz bağlandı: %1</source>
        <translation>New device connected: %1</translation>
    </message>
    <message>
        <source>%1 adresinden, senin anahtarınla eşleşti. Tanımıyorsan menüden yeni anahtar üret.</source>
        <translation>Paired with your key from %1. If you don&apos;t recognise it, generate a new key from the menu.</translation>
    </message>
    <message>
        <source>%1 cihazından gelen görsel PNG değil; panoya konmadı.</source>
        <translation>The image from %1 is not a PNG; it was not put on the clipboard.</translation>
    </message>
    <message>
        <source>%1 adresi 10 kez yanlış anahtar denedi; 10 dakika engellendi.</source>
        <translation>%1 tried a wrong key 10 times; blocked for 10 minutes.</translation>
    </message>
    <message>
        <source>Toplam %1. Şimdilik bir seferde en fazla 100 MB gönderilebiliyor.</source>
        <translation>%1 in total. For now, at most 100 MB can be sent at a time.</translation>
    </message>
    <message>
        <source>%1 okunamadı</source>
        <translation>%1 could not be read</translation>
    </message>
    <message>
        <source>%1 mühürlenemedi</source>
        <translation>%1 could not be sealed</translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>%1 dosya</source>
        <translation>%1 files</translation>
    </message>
    <message>
        <source>Görsel · %1</source>
        <translation>Image · %1</translation>
    </message>
</context>
<context>
    <name>InputAdapter</name>
    <message>
        <source>Bir X11 oturumu (XTEST ve XInput2) gerekir; Wayland&apos;de çalışmaz.</source>
        <translation>Needs an X11 session (XTEST and XInput2); does not work on Wayland.</translation>
    </message>
    <message>
        <source>Wayland&apos;de yönetilir: %1; bu masaüstünde bu makine yalnızca yönetilebilir.</source>
        <translation>Controlled on Wayland: %1; on this desktop this machine can only be controlled.</translation>
    </message>
    <message>
        <source>Wayland bağlantısı koptu (%1); bu makine artık yönetilemez.</source>
        <translation>Wayland connection lost (%1); this machine can no longer be controlled.</translation>
    </message>
    <message>
        <source>Wayland&apos;de sanal fare ve klavye yok: %1.</source>
        <translation>No virtual mouse and keyboard on Wayland: %1.</translation>
    </message>
    <message>
        <source>GNOME uzak masaüstü oturumu bitti (%1); bu makine artık yönetilemez.</source>
        <translation>GNOME remote desktop session ended (%1); this machine can no longer be controlled.</translation>
    </message>
    <message>
        <source>Wayland&apos;de sanal fare ve klavye yok: GNOME uzak masaüstü oturumu açılamadı (%1).</source>
        <translation>No virtual mouse and keyboard on Wayland: could not open a GNOME remote desktop session (%1).</translation>
    </message>
    <message>
        <source>Wayland&apos;de sanal fare ve klavye yok: %1; GNOME uzak masaüstü oturumu açılamadı (%2).</source>
        <translation>No virtual mouse and keyboard on Wayland: %1; could not open a GNOME remote desktop session (%2).</translation>
    </message>
    <message>
        <source>Wayland&apos;de yönetir ve yönetilir: %1; imleç ekran kenarındaki şeritten diğer cihaza geçer.</source>
        <translation>Controls and is controlled on Wayland: %1; the pointer crosses to the other device through the strip along the screen edge.</translation>
    </message>
</context>
<context>
    <name>InputShare</name>
    <message>
        <source>Fare ve klavye paylaşımı</source>
        <translation>Mouse and keyboard sharing</translation>
    </message>
    <message>
        <source>bu bilgisayar şu an başka bir cihazı yönetiyor; sınama yapılmadı</source>
        <translation>this computer is controlling another device right now; not tested</translation>
    </message>
    <message>
        <source>%1 bu makinenin denetimine henüz izin vermedi ya da ekranı kilitli. O makinede çıkan soruya &quot;İzin ver&quot; de ya da kilidini aç; sonra işaretçiyi yeniden kenara it.</source>
        <translation>%1 has not allowed control of that machine yet, or its screen is locked. Answer &quot;Allow&quot; on that machine or unlock it, then push the pointer to the edge again.</translation>
    </message>
    <message>
        <source>dinleyici açık (port %1)</source>
        <translation>listener open (port %1)</translation>
    </message>
    <message>
        <source>anahtarla el sıkışma (karşı uç %1/%2)</source>
        <translation>handshake with the key (other end %1/%2)</translation>
    </message>
    <message>
        <source>anahtarsız bağlantı düşürüldü (gelen bağlantı: %1, 1 olmalı)</source>
        <translation>connection without the key dropped (incoming connections: %1, should be 1)</translation>
    </message>
</context>
<context>
    <name>KeyEntry</name>
    <message>
        <source>adres anlaşılamadı</source>
        <translation>address not understood</translation>
    </message>
    <message>
        <source>bağlantı noktası 1–65535 arasında olmalı</source>
        <translation>port must be between 1 and 65535</translation>
    </message>
    <message>
        <source>IPv4 adresi dört sayıdan oluşur</source>
        <translation>an IPv4 address has four numbers</translation>
    </message>
    <message>
        <source>her sayı 0–255 arasında olmalı</source>
        <translation>each number must be between 0 and 255</translation>
    </message>
    <message>
        <source>geçerli bir IP adresi ya da bilgisayar adı değil</source>
        <translation>not a valid IP address or host name</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Kovela Sync: bilgisayarlarının panosunu yerel ağda eşitler. Sistem tepsisinde çalışır;
zaten çalışırken yeniden başlatılınca açık olanın panelini açar. --headless ile ekransız
hizmet olarak çalışır (pano ve tepsi yok; gelen metinler geçmişe, dosyalar gelen kutusuna).
Tepsi programı ile ekransız hizmetten yalnızca biri çalışır.

</source>
        <translation>Kovela Sync: keeps your computers&apos; clipboards in sync on the local network. Lives in the
system tray; started again while running, it opens the running one&apos;s panel. With --headless
it runs as a headless service (no clipboard or tray; incoming texts go to the history, files to
the inbox). Only one of the tray program and the headless service runs.

</translation>
    </message>
    <message>
        <source>Sürümü yazar.</source>
        <translation>Prints the version.</translation>
    </message>
    <message>
        <source>Ekransız hizmet olarak çalışır: ağ tarafı, kovela-share, telefon sayfası ve komutlar; pano, sistem tepsisi ve pencereler olmadan.</source>
        <translation>Runs as a headless service: network side, kovela-share, phone page and commands; no clipboard, system tray or windows.</translation>
    </message>
    <message>
        <source>Başladıktan 8 saniye sonra paneli açar.</source>
        <translation>Opens the panel 8 seconds after start.</translation>
    </message>
    <message>
        <source>Başladıktan 3 saniye sonra izinler penceresini açar.</source>
        <translation>Opens the permissions window 3 seconds after start.</translation>
    </message>
    <message>
        <source>Fare ve klavye paylaşımının bağlantısını bu bilgisayarda sınar (çalışan Kovela Sync&apos;te ya da yalnızca bunun için başlatılarak): her denetim için bir PASS ya da FAIL satırı yazar; hepsi geçerse 0 ile çıkar.</source>
        <translation>Tests mouse and keyboard sharing&apos;s connection on this computer (in the running Kovela Sync, or started just for this): prints a PASS or FAIL line for each check; exits with 0 if all pass.</translation>
    </message>
    <message>
        <source>Güncelleme kurulduktan sonra başlatıldı.</source>
        <translation>Started after an update was installed.</translation>
    </message>
    <message>
        <source>değer</source>
        <translation>value</translation>
    </message>
    <message>
        <source>ekransız hizmet</source>
        <translation>headless service</translation>
    </message>
    <message>
        <source>tepsi programı</source>
        <translation>tray program</translation>
    </message>
    <message>
        <source>başka bir kopyası</source>
        <translation>another copy</translation>
    </message>
    <message>
        <source>Kovela Sync zaten çalışıyor ama öz-sınamaya yanıt vermedi.
</source>
        <translation>Kovela Sync is already running but did not answer the self-test.
</translation>
    </message>
    <message>
        <source>Kovela Sync zaten çalışıyor; paneli açıldı.</source>
        <translation>Kovela Sync is already running; its panel was opened.</translation>
    </message>
    <message>
        <source>Kovela Sync zaten çalışıyor ama yanıt vermedi.
</source>
        <translation>Kovela Sync is already running but did not answer.
</translation>
    </message>
    <message>
        <source>Bilinmeyen komut: %1
Yardım için: kovela-sync --help
</source>
        <translation>Unknown command: %1
For help: kovela-sync --help
</translation>
    </message>
    <message>
        <source>%1
Yardım için: kovela-sync --help
</source>
        <translation>%1
For help: kovela-sync --help
</translation>
    </message>
    <message>
        <source>Kovela Sync bu oturumda zaten çalışıyor (%1); %2 başlatılmadı. Tek seferde yalnızca biri çalışır: hizmeti durdurmak için systemctl --user stop kovela-sync.
</source>
        <translation>Kovela Sync is already running in this session (%1); %2 not started. Only one of them runs at a time: to stop the service, systemctl --user stop kovela-sync.
</translation>
    </message>
    <message>
        <source>Kovela Sync bu oturumda zaten çalışıyor (%1); %2 başlatılmadı. Tek seferde yalnızca biri çalışır.
</source>
        <translation>Kovela Sync is already running in this session (%1); %2 not started. Only one of them runs at a time.
</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>Aynı ağda cihaz bekleniyor…</source>
        <translation>Waiting for devices on the same network…</translation>
    </message>
    <message>
        <source>eski sürüm</source>
        <translation>old version</translation>
    </message>
    <message>
        <source>Güncellemeler paket yöneticisinden gelir</source>
        <translation>Updates come from the package manager</translation>
    </message>
    <message>
        <source>Bu derlemede güncelleme adresi yok; yeni sürümü kendin kur</source>
        <translation>This build has no update address; install new versions yourself</translation>
    </message>
    <message>
        <source>Kovela Sync — bağlantı noktası açılamadı</source>
        <translation>Kovela Sync — could not open the port</translation>
    </message>
    <message>
        <source>Kovela Sync — </source>
        <translation>Kovela Sync — </translation>
    </message>
    <message>
        <source>cihaz bekleniyor</source>
        <translation>waiting for devices</translation>
    </message>
    <message>
        <source>Paneli aç</source>
        <translation>Open panel</translation>
    </message>
    <message>
        <source>Son kopyalananlar</source>
        <translation>Recently copied</translation>
    </message>
    <message>
        <source>Henüz yok</source>
        <translation>Nothing yet</translation>
    </message>
    <message>
        <source>tıkla, dosya yöneticisinde göster ve panoya koy</source>
        <translation>click to show in the file manager and put on the clipboard</translation>
    </message>
    <message>
        <source>tıkla, panoya kopyala</source>
        <translation>click to copy to the clipboard</translation>
    </message>
    <message>
        <source>Dosya gönder…</source>
        <translation>Send files…</translation>
    </message>
    <message>
        <source>Gelen dosyalar klasörü</source>
        <translation>Incoming files folder</translation>
    </message>
    <message>
        <source>Eşitleme açık</source>
        <translation>Sync on</translation>
    </message>
    <message>
        <source>Kopyalanan dosyaları da gönder</source>
        <translation>Also send copied files</translation>
    </message>
    <message>
        <source>Bildirim</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Metin gelince</source>
        <translation>When text arrives</translation>
    </message>
    <message>
        <source>Görsel gelince</source>
        <translation>When an image arrives</translation>
    </message>
    <message>
        <source>Dosya gelince</source>
        <translation>When a file arrives</translation>
    </message>
    <message>
        <source>Tümünü kapat</source>
        <translation>Turn all off</translation>
    </message>
    <message>
        <source>Tümünü aç</source>
        <translation>Turn all on</translation>
    </message>
    <message>
        <source>Girişte otomatik başlat</source>
        <translation>Start automatically at login</translation>
    </message>
    <message>
        <source>Telefonu bağla…</source>
        <translation>Connect a phone…</translation>
    </message>
    <message>
        <source>Telefon erişimi açık</source>
        <translation>Phone access on</translation>
    </message>
    <message>
        <source>Anahtarı kopyala</source>
        <translation>Copy key</translation>
    </message>
    <message>
        <source>Başka cihazın anahtarını gir…</source>
        <translation>Enter another device&apos;s key…</translation>
    </message>
    <message>
        <source>Yeni anahtar üret</source>
        <translation>Generate new key</translation>
    </message>
    <message>
        <source>Anahtarı dosyada sakla</source>
        <translation>Keep key in a file</translation>
    </message>
    <message>
        <source>Cihazı IP ile ekle…</source>
        <translation>Add device by IP…</translation>
    </message>
    <message>
        <source>Yakında eşleşmemiş cihaz yok</source>
        <translation>No unpaired devices nearby</translation>
    </message>
    <message>
        <source>Bluetooth ile eşleştir</source>
        <translation>Pair over Bluetooth</translation>
    </message>
    <message>
        <source>Otomatik güncelle</source>
        <translation>Update automatically</translation>
    </message>
    <message>
        <source>Denetleniyor…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>Şimdi denetle</source>
        <translation>Check now</translation>
    </message>
    <message>
        <source>Kovela Sync&apos;ten çık</source>
        <translation>Quit Kovela Sync</translation>
    </message>
    <message numerus="yes">
        <source>%n cihaza bağlı</source>
        <translation>
            <numerusform>%n device connected</numerusform>
            <numerusform>%n devices connected</numerusform>
        </translation>
    </message>
    <message>
        <source>Bağlı: %1</source>
        <translation>Connected: %1</translation>
    </message>
    <message>
        <source>Eşleştirme anahtarı: %1</source>
        <translation>Pairing key: %1</translation>
    </message>
    <message>
        <source>Sürüm %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>Net</name>
    <message>
        <source>sırada çok fazla istek bekliyordu</source>
        <translation>too many requests were waiting in the queue</translation>
    </message>
    <message>
        <source>İptal edildi</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>Port %1 açılamadı: %2</source>
        <translation>Could not open port %1: %2</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>Panoda, Ctrl+V ile yapıştırabilirsin.</source>
        <translation>On the clipboard; paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>%1 cihazından kopyalandı</source>
        <translation>Copied from %1</translation>
    </message>
    <message>
        <source>%1 cihazından görsel geldi</source>
        <translation>Image received from %1</translation>
    </message>
    <message>
        <source>%1 cihazından dosya geldi</source>
        <translation>File received from %1</translation>
    </message>
    <message>
        <source>%1
İndirilenler › Kovela Sync klasörüne kaydedildi. Tıkla, klasörü aç.</source>
        <translation>%1
Saved to Downloads › Kovela Sync. Click to open the folder.</translation>
    </message>
</context>
<context>
    <name>Panel</name>
    <message>
        <source>Cihaz bekleniyor…</source>
        <translation>Waiting for devices…</translation>
    </message>
    <message>
        <source>Bağlantı noktası açılamadı; yeniden deneniyor</source>
        <translation>Could not open the port; retrying</translation>
    </message>
    <message>
        <source>Eşitleme duraklatıldı</source>
        <translation>Sync paused</translation>
    </message>
    <message>
        <source>Anahtarı iki cihazda da aynı gir</source>
        <translation>Enter the same key on both devices</translation>
    </message>
    <message>
        <source>Henüz bağlı cihaz yok</source>
        <translation>No connected devices yet</translation>
    </message>
    <message>
        <source>Diğer bilgisayarda Kovela Sync&apos;i aç ya da Bluetooth ile eşleştir</source>
        <translation>Open Kovela Sync on the other computer or pair over Bluetooth</translation>
    </message>
    <message>
        <source>Cihazlar</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Ekran kilidinin durumu öğrenilemiyor; diğer cihazlar bu bilgisayarı kontrol edemez.</source>
        <translation>Cannot tell whether the screen is locked; other devices cannot control this computer.</translation>
    </message>
    <message>
        <source>Diğer bilgisayar imleci kenarından bu ekrana geçirebilir.</source>
        <translation>The other computer can move its pointer across the edge onto this screen.</translation>
    </message>
    <message>
        <source>Seçilen cihaz şu an görünmüyor; başka bir cihaz seçebilirsin.</source>
        <translation>The chosen device is not visible right now; you can choose another one.</translation>
    </message>
    <message>
        <source>Son kopyalananlar</source>
        <translation>Recently copied</translation>
    </message>
    <message>
        <source>Geçmişte ara (%1)</source>
        <translation>Search history (%1)</translation>
    </message>
    <message>
        <source>Sonuç yok</source>
        <translation>No results</translation>
    </message>
    <message>
        <source>Henüz yok</source>
        <translation>Nothing yet</translation>
    </message>
    <message>
        <source>Kopyalanan dosyaları da gönder</source>
        <translation>Also send copied files</translation>
    </message>
    <message>
        <source>Metin bildirimi</source>
        <translation>Text notifications</translation>
    </message>
    <message>
        <source>Görsel bildirimi</source>
        <translation>Image notifications</translation>
    </message>
    <message>
        <source>Dosya bildirimi</source>
        <translation>File notifications</translation>
    </message>
    <message>
        <source>Girişte başlat</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>Parola yöneticilerinden kopyalananları gönderme</source>
        <translation>Don&apos;t send what is copied from password managers</translation>
    </message>
    <message>
        <source>Otomatik güncelle</source>
        <translation>Update automatically</translation>
    </message>
    <message>
        <source>Telefon erişimi</source>
        <translation>Phone access</translation>
    </message>
    <message>
        <source>İzinler</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>İzinler %1/%2</source>
        <translation>Permissions %1/%2</translation>
    </message>
    <message numerus="yes">
        <source>%n cihaza bağlı</source>
        <translation>
            <numerusform>%n device connected</numerusform>
            <numerusform>%n devices connected</numerusform>
        </translation>
    </message>
    <message>
        <source>Başka anahtarlı cihaz: %1</source>
        <translation>Device with a different key: %1</translation>
    </message>
    <message>
        <source>%1 bu bilgisayarı kontrol ediyor.</source>
        <translation>%1 is controlling this computer.</translation>
    </message>
    <message>
        <source>Şu an %1 kontrol ediliyor. Dönmek için imleci geri getir.</source>
        <translation>Now controlling %1. Bring the pointer back to return.</translation>
    </message>
    <message>
        <source>İmleci ekranın kenarından itince %1&apos;e geçer. Diğer cihazda da açık olmalı.</source>
        <translation>Push the pointer past the screen&apos;s edge to move to %1. It must be on on the other device too.</translation>
    </message>
    <message>
        <source>Sürüm %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Yerel ağ · %1</source>
        <translation>Local network · %1</translation>
    </message>
</context>
<context>
    <name>PanelView</name>
    <message>
        <source>Eşitlemeyi aç/kapat</source>
        <translation>Turn sync on/off</translation>
    </message>
    <message>
        <source>Bluetooth ile eşleştir</source>
        <translation>Pair over Bluetooth</translation>
    </message>
    <message>
        <source>Yakında eşleşmemiş Kovela cihazı aranıyor… Diğer bilgisayarda da Kovela Sync açık ve Bluetooth açık olmalı.</source>
        <translation>Looking for unpaired Kovela devices nearby… Kovela Sync and Bluetooth must be on on the other computer too.</translation>
    </message>
    <message>
        <source>Eşleştir</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>Fare ve klavyeyi paylaş</source>
        <translation>Share mouse and keyboard</translation>
    </message>
    <message>
        <source>Fare ve klavye paylaşımı bu bilgisayarda kullanılamıyor.</source>
        <translation>Mouse and keyboard sharing is not available on this computer.</translation>
    </message>
    <message>
        <source>Solunda</source>
        <translation>left</translation>
    </message>
    <message>
        <source>Sağında</source>
        <translation>right</translation>
    </message>
    <message>
        <source>Cihaz</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Aynı ağda cihaz bekleniyor…</source>
        <translation>Waiting for devices on the same network…</translation>
    </message>
    <message>
        <source>Bu oturumda fare ve klavye paylaşılamıyor</source>
        <translation>Mouse and keyboard cannot be shared in this session</translation>
    </message>
    <message>
        <source>Bir X11 oturumu (XTEST ve XInput2) gerekir; Wayland&apos;de çalışmaz.</source>
        <translation>Needs an X11 session (XTEST and XInput2); does not work on Wayland.</translation>
    </message>
    <message>
        <source>Düzelt</source>
        <translation>Fix</translation>
    </message>
    <message>
        <source>Bu oturumun X11 yeteneklerini yeniden denetler</source>
        <translation>Checks this session&apos;s X11 capabilities again</translation>
    </message>
    <message>
        <source>Parola yöneticisinden kopyalanan gönderilmedi</source>
        <translation>What was copied from a password manager was not sent</translation>
    </message>
    <message>
        <source>Sabitlemeyi kaldır</source>
        <translation>Unpin</translation>
    </message>
    <message>
        <source>Sabitle (en üstte kalır, anahtarlıkta şifreli saklanır)</source>
        <translation>Pin (stays on top, stored encrypted in the keyring)</translation>
    </message>
    <message>
        <source>AKTARIMLAR</source>
        <translation>TRANSFERS</translation>
    </message>
    <message>
        <source>İptal</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Gönder</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Gelenler</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>Telefon</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Anahtar</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>AYARLAR</source>
        <translation>SETTINGS</translation>
    </message>
    <message>
        <source>Fare izinlerini sıfırla</source>
        <translation>Reset mouse permissions</translation>
    </message>
    <message>
        <source>Bu bilgisayarı kontrol etmesine izin verdiğin cihazlar bir dahaki sefere yeniden sorulur</source>
        <translation>Devices you allowed to control this computer will be asked again next time</translation>
    </message>
    <message>
        <source>Diğer…</source>
        <translation>More…</translation>
    </message>
    <message>
        <source>Çık</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>%1 bu ekranın</source>
        <translation>%1 is on this screen&apos;s</translation>
    </message>
</context>
<context>
    <name>Permissions</name>
    <message>
        <source>Uygulamalar klasöründe</source>
        <translation>In the Applications folder</translation>
    </message>
    <message>
        <source>Otomatik güncelleme ve girişte başlatma çalışır.</source>
        <translation>Automatic updates and starting at login work.</translation>
    </message>
    <message>
        <source>Güncelleme için Uygulamalar klasörüne (~/Applications) taşınmalı.</source>
        <translation>Must be moved to the Applications folder (~/Applications) to update.</translation>
    </message>
    <message>
        <source>Taşı</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Kurulum yeri</source>
        <translation>Install location</translation>
    </message>
    <message>
        <source>Paket yöneticisiyle kuruldu; güncellemeler de oradan gelir.</source>
        <translation>Installed by the package manager; updates come from there too.</translation>
    </message>
    <message>
        <source>Bulunduğu yerden çalışır; taşınacak bir uygulama klasörü yok.</source>
        <translation>Runs from where it is; there is no application folder to move.</translation>
    </message>
    <message>
        <source>Yerel ağ</source>
        <translation>Local network</translation>
    </message>
    <message>
        <source>Aynı ağdaki cihazlar bulundu.</source>
        <translation>Devices on the same network found.</translation>
    </message>
    <message>
        <source>Linux&apos;ta izin gerekmez. Cihaz bulunamıyorsa güvenlik duvarında UDP 47821 ve TCP 47820&apos;ye izin ver.</source>
        <translation>No permission needed on Linux. If no device is found, allow UDP 47821 and TCP 47820 in the firewall.</translation>
    </message>
    <message>
        <source>Ayarları aç</source>
        <translation>Open settings</translation>
    </message>
    <message>
        <source>Yakındaki cihazlar bulunabilir ve eşleşebilir.</source>
        <translation>Devices nearby can be found and paired.</translation>
    </message>
    <message>
        <source>Bluetooth kullanılamıyor: BlueZ çalışmıyor ya da Bluetooth aygıtı yok. bluez paketini kur, bluetooth hizmetini başlat (sudo systemctl enable --now bluetooth) ve Kovela Sync&apos;i yeniden başlat. İsteğe bağlıdır; aynı ağdaki cihazlar Bluetooth olmadan da eşitlenir.</source>
        <translation>Bluetooth is not available: BlueZ is not running or there is no Bluetooth adapter. Install the bluez package, start the bluetooth service (sudo systemctl enable --now bluetooth) and restart Kovela Sync. Optional: devices on the same network sync without Bluetooth too.</translation>
    </message>
    <message>
        <source>Fare ve klavye paylaşımı</source>
        <translation>Mouse and keyboard sharing</translation>
    </message>
    <message>
        <source>Erişilebilirlik izni verildi; imleç diğer cihaza geçebilir.</source>
        <translation>Accessibility permission granted; the pointer can move to the other device.</translation>
    </message>
    <message>
        <source>Diğer cihazlar bu bilgisayarı Wayland&apos;in sanal fare ve klavyesiyle yönetebilir; bu masaüstünde bu makine yalnızca yönetilebilir.</source>
        <translation>Other devices can control this computer with Wayland&apos;s virtual mouse and keyboard; on this desktop this machine can only be controlled.</translation>
    </message>
    <message>
        <source>Bir X11 oturumu (XTEST ve XInput2) gerekir; Wayland oturumunda çalışmaz. Oturum uygunsa Düzelt&apos;e bas, yeniden denensin.</source>
        <translation>Needs an X11 session (XTEST and XInput2); does not work in a Wayland session. If the session is suitable, press Fix to try again.</translation>
    </message>
    <message>
        <source>Düzelt</source>
        <translation>Fix</translation>
    </message>
    <message>
        <source>İsteğe bağlı. Paneldeki &quot;Fare ve klavyeyi paylaş&quot; ile açılır.</source>
        <translation>Optional. Turn it on with &quot;Share mouse and keyboard&quot; in the panel.</translation>
    </message>
    <message>
        <source>Bildirimler</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Sistem bildirimleri açık.</source>
        <translation>System notifications are on.</translation>
    </message>
    <message>
        <source>Bildirim hizmeti bulunamadı; notlar sistem tepsisinin yanında Kovela balonuyla gösteriliyor.</source>
        <translation>No notification service found; notices are shown in a Kovela balloon beside the system tray.</translation>
    </message>
    <message>
        <source>Girişte otomatik başlat</source>
        <translation>Start automatically at login</translation>
    </message>
    <message>
        <source>Oturum açılınca Kovela Sync de başlar.</source>
        <translation>Kovela Sync starts when you log in.</translation>
    </message>
    <message>
        <source>Her oturum açılışında arka planda hazır olsun.</source>
        <translation>Have it ready in the background at every login.</translation>
    </message>
    <message>
        <source>Aç</source>
        <translation>Turn on</translation>
    </message>
    <message>
        <source>Eşleştirme anahtarının saklanması</source>
        <translation>Pairing key storage</translation>
    </message>
    <message>
        <source>Önceki anahtar okunamadı; bu oturum yeni bir anahtar kullanıyor. </source>
        <translation>The previous key could not be read; this session uses a new key. </translation>
    </message>
    <message>
        <source>Anahtar, oturumun anahtarlığında (Secret Service) saklanıyor.</source>
        <translation>The key is stored in the session&apos;s keyring (Secret Service).</translation>
    </message>
    <message>
        <source>Anahtarlık yanıt bekliyor.</source>
        <translation>Waiting for the keyring to answer.</translation>
    </message>
    <message>
        <source>Dosyada sakla</source>
        <translation>Keep in file</translation>
    </message>
    <message>
        <source>Diğer cihazla eşleşme</source>
        <translation>Pairing with another device</translation>
    </message>
    <message>
        <source>En az bir cihazla eşleşmiş durumdasın.</source>
        <translation>You are paired with at least one device.</translation>
    </message>
    <message>
        <source>Eşleştir</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>Pano</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>Bağlantı noktası açılamadı: %1. 10 saniyede bir yeniden deneniyor.</source>
        <translation>Could not open the port: %1. Retrying every 10 seconds.</translation>
    </message>
    <message>
        <source>Anahtar, yalnızca senin okuyabildiğin bir dosyada saklanıyor: %1</source>
        <translation>The key is stored in a file only you can read: %1</translation>
    </message>
    <message>
        <source>Anahtarlık (Secret Service) yok ya da kilitli: anahtar yalnızca bellekte, Kovela Sync kapanınca unutulur ve eşleşme bozulur. Düzeltmek için gnome-keyring ya da KWallet&apos;i çalıştır, anahtarlığın kilidini aç (ilk açılışta bir parola seç) ve Kovela Sync&apos;i yeniden başlat. Ya da “Dosyada sakla”: anahtar yalnızca senin okuyabildiğin bir dosyada durur (%1).</source>
        <translation>No keyring (Secret Service), or it is locked: the key is only in memory, is forgotten when Kovela Sync quits, and pairing breaks. To fix it, run gnome-keyring or KWallet, unlock the keyring (choose a password the first time) and restart Kovela Sync. Or “Keep in file”: the key stays in a file only you can read (%1).</translation>
    </message>
    <message>
        <source>Bluetooth ile eşleştir ya da diğer cihaza şu anahtarı gir: %1</source>
        <translation>Pair over Bluetooth or enter this key on the other device: %1</translation>
    </message>
</context>
<context>
    <name>PermissionsView</name>
    <message>
        <source>Kovela Sync&apos;i hazırla</source>
        <translation>Set up Kovela Sync</translation>
    </message>
    <message>
        <source>%1 / %2 adım tamam</source>
        <translation>%1 of %2 steps done</translation>
    </message>
    <message>
        <source>Bu ekran: sistem tepsisi › panel › İzinler</source>
        <translation>This screen: system tray › panel › Permissions</translation>
    </message>
    <message>
        <source>Bitti</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Sonra</source>
        <translation>Later</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>BlueZ kapandı</source>
        <translation>BlueZ stopped</translation>
    </message>
    <message>
        <source>bağlantı koptu</source>
        <translation>connection lost</translation>
    </message>
    <message>
        <source>Bluetooth adaptörü yok</source>
        <translation>no Bluetooth adapter</translation>
    </message>
    <message>
        <source>cihaz bulunamadı</source>
        <translation>device not found</translation>
    </message>
    <message>
        <source>nitelik bulunamadı</source>
        <translation>characteristic not found</translation>
    </message>
    <message>
        <source>Pano Wayland üzerinden izleniyor (%1); hangi pencere öndeyse olsun kopyalananlar görülür.</source>
        <translation>The clipboard is watched through Wayland (%1); copies are seen whichever window is in front.</translation>
    </message>
    <message>
        <source>Pano Xwayland üzerinden izleniyor (DISPLAY=%1): %2.</source>
        <translation>The clipboard is watched through Xwayland (DISPLAY=%1): %2.</translation>
    </message>
    <message>
        <source>Pano X11 üzerinden izleniyor (DISPLAY=%1).</source>
        <translation>The clipboard is watched through X11 (DISPLAY=%1).</translation>
    </message>
    <message>
        <source>X ekranı açılamadı (DISPLAY=%1)</source>
        <translation>could not open the X display (DISPLAY=%1)</translation>
    </message>
    <message>
        <source>X ekranı yok (DISPLAY tanımlı değil)</source>
        <translation>no X display (DISPLAY is not set)</translation>
    </message>
    <message>
        <source>Wayland oturumu yok (WAYLAND_DISPLAY tanımlı değil)</source>
        <translation>no Wayland session (WAYLAND_DISPLAY is not set)</translation>
    </message>
    <message>
        <source>Klasör oluşturulamadı</source>
        <translation>Could not create the folder</translation>
    </message>
    <message>
        <source>Wayland bileşik yöneticisi yanıt vermedi</source>
        <translation>the Wayland compositor did not answer</translation>
    </message>
    <message>
        <source>bileşik yönetici pano denetimi (ext_data_control_manager_v1 ya da zwlr_data_control_manager_v1) sunmuyor</source>
        <translation>the compositor offers no clipboard control (ext_data_control_manager_v1 or zwlr_data_control_manager_v1)</translation>
    </message>
    <message>
        <source>Wayland oturumunda koltuk (wl_seat) yok</source>
        <translation>no seat (wl_seat) in the Wayland session</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY tanımlı değil</source>
        <translation>WAYLAND_DISPLAY is not set</translation>
    </message>
    <message>
        <source>Wayland bağlantısı koptu</source>
        <translation>Wayland connection lost</translation>
    </message>
    <message>
        <source>bileşik yönetici pano denetimini sonlandırdı</source>
        <translation>the compositor ended clipboard control</translation>
    </message>
    <message>
        <source>bileşik yönetici ekran düzenini (zxdg_output_manager_v1) bildirmiyor</source>
        <translation>the compositor does not report the screen layout (zxdg_output_manager_v1)</translation>
    </message>
    <message>
        <source>Diğer bilgisayarın faresi ve klavyesi bu bilgisayarı yönetir</source>
        <translation>The other computer&apos;s mouse and keyboard control this computer</translation>
    </message>
    <message>
        <source>KWin&apos;in sahte giriş arayüzü (org_kde_kwin_fake_input)</source>
        <translation>KWin&apos;s fake input interface (org_kde_kwin_fake_input)</translation>
    </message>
    <message>
        <source>bileşik yönetici sahte girişi reddetti</source>
        <translation>the compositor refused fake input</translation>
    </message>
    <message>
        <source>Wayland sanal fare ve klavyesi (klavye düzeni: %1)</source>
        <translation>Wayland virtual mouse and keyboard (keyboard layout: %1)</translation>
    </message>
    <message>
        <source>klavye düzeni için bellek dosyası açılamadı</source>
        <translation>could not open a memory file for the keyboard layout</translation>
    </message>
    <message>
        <source>klavye düzeni bellek dosyasına yazılamadı</source>
        <translation>could not write the keyboard layout to its memory file</translation>
    </message>
    <message>
        <source>bileşik yönetici sanal fare ya da klavyeyi reddetti</source>
        <translation>the compositor refused the virtual mouse or keyboard</translation>
    </message>
    <message>
        <source>klavye düzeni derlenemedi (libxkbcommon)</source>
        <translation>could not compile the keyboard layout (libxkbcommon)</translation>
    </message>
    <message>
        <source>Wayland bağlantısı kesildi</source>
        <translation>Wayland connection closed</translation>
    </message>
    <message>
        <source>mutter uzak masaüstü oturumunu kapattı</source>
        <translation>mutter closed the remote desktop session</translation>
    </message>
    <message>
        <source>oturum D-Bus&apos;ı yok</source>
        <translation>no session D-Bus</translation>
    </message>
    <message>
        <source>mutter oturum veriyolundan ayrıldı</source>
        <translation>mutter left the session bus</translation>
    </message>
    <message>
        <source>GNOME uzak masaüstü oturumu açılıyor (org.gnome.Mutter.RemoteDesktop)</source>
        <translation>opening a GNOME remote desktop session (org.gnome.Mutter.RemoteDesktop)</translation>
    </message>
    <message>
        <source>GNOME&apos;un uzak masaüstü arayüzü (org.gnome.Mutter.RemoteDesktop, ekran akışıyla mutlak konum)</source>
        <translation>GNOME&apos;s remote desktop interface (org.gnome.Mutter.RemoteDesktop, absolute position through a screen cast)</translation>
    </message>
    <message>
        <source>GNOME&apos;un uzak masaüstü arayüzü (org.gnome.Mutter.RemoteDesktop, göreli hareket: PipeWire yok)</source>
        <translation>GNOME&apos;s remote desktop interface (org.gnome.Mutter.RemoteDesktop, relative motion: no PipeWire)</translation>
    </message>
    <message>
        <source>Bu oturumda pano izlenemiyor: %1. Dosya gönderme, kovela-share ve telefon sayfası çalışır; gelen metinler geçmişte durur.</source>
        <translation>The clipboard cannot be watched in this session: %1. Sending files, kovela-share and the phone page work; incoming texts stay in the history.</translation>
    </message>
    <message>
        <source>GNOME uzak masaüstü oturumu açılamadı: %1</source>
        <translation>Could not open a GNOME remote desktop session: %1</translation>
    </message>
    <message>
        <source>org.gnome.Mutter.RemoteDesktop yanıt vermedi (%1)</source>
        <translation>org.gnome.Mutter.RemoteDesktop did not answer (%1)</translation>
    </message>
    <message>
        <source>oturum başlatılamadı (%1)</source>
        <translation>the session could not be started (%1)</translation>
    </message>
    <message>
        <source>Wayland bileşik yöneticisine bağlanılamadı (WAYLAND_DISPLAY=%1)</source>
        <translation>could not connect to the Wayland compositor (WAYLAND_DISPLAY=%1)</translation>
    </message>
    <message>
        <source>bileşik yönetici sanal giriş sunmuyor (%1 yok; KWin&apos;in org_kde_kwin_fake_input arayüzü de bu programa açık değil)</source>
        <translation>the compositor offers no virtual input (%1 missing; KWin&apos;s org_kde_kwin_fake_input interface is not open to this program either)</translation>
    </message>
    <message>
        <source>Wayland bağlantısı kesildi (hata %1)</source>
        <translation>Wayland connection closed (error %1)</translation>
    </message>
    <message>
        <source>bileşik yönetici sanal fareyi reddetti</source>
        <translation>the compositor refused the virtual mouse</translation>
    </message>
    <message>
        <source>bileşik yönetici yerel girişi izlemeye izin vermiyor (%1 yok)</source>
        <translation>the compositor does not allow watching local input (%1 missing)</translation>
    </message>
</context>
<context>
    <name>StateTexts</name>
    <message>
        <source>Bluetooth başlatılıyor…</source>
        <translation>Bluetooth starting…</translation>
    </message>
    <message>
        <source>Bluetooth açık</source>
        <translation>Bluetooth on</translation>
    </message>
    <message>
        <source>Bluetooth kapalı</source>
        <translation>Bluetooth off</translation>
    </message>
    <message>
        <source>Bluetooth izni yok (BlueZ&apos;nin D-Bus politikası bu kullanıcıya izin vermiyor)</source>
        <translation>No Bluetooth permission (BlueZ&apos;s D-Bus policy does not allow this user)</translation>
    </message>
    <message>
        <source>Bluetooth kullanılamıyor</source>
        <translation>Bluetooth not available</translation>
    </message>
    <message>
        <source>Bluetooth yayını başlamadı</source>
        <translation>Bluetooth advertising did not start</translation>
    </message>
</context>
<context>
    <name>TrayShell</name>
    <message>
        <source>Anahtar yalnızca bellekte</source>
        <translation>Key in memory only</translation>
    </message>
    <message>
        <source>Anahtarlık (Secret Service) yok ya da kilitli; Kovela Sync kapanınca bu anahtar unutulur. Nasıl düzeltileceği ve anahtarı bir dosyada saklama seçeneği, ilk kullanım listesindeki “Eşleştirme anahtarının saklanması” adımında.</source>
        <translation>No keyring (Secret Service), or it is locked; this key is forgotten when Kovela Sync quits. How to fix it, and the option to keep the key in a file, are in the “Pairing key storage” step of the setup checklist.</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>Güncelleme imzası doğrulanamadı; kurulmadı.</source>
        <translation>The update&apos;s signature could not be verified; not installed.</translation>
    </message>
    <message>
        <source>Güncelleme bilgisi okunamadı.</source>
        <translation>Could not read the update information.</translation>
    </message>
    <message>
        <source>İndirilen dosya bozuk; kurulmadı.</source>
        <translation>The downloaded file is damaged; not installed.</translation>
    </message>
    <message>
        <source>Güncelleme dosyası açılamadı.</source>
        <translation>Could not open the update file.</translation>
    </message>
    <message>
        <source>Güncelleme dosyasında uygulama bulunamadı.</source>
        <translation>No application found in the update file.</translation>
    </message>
    <message>
        <source>Güncelleme bilgisinin süresi geçmiş; kurulmadı.</source>
        <translation>The update information has expired; not installed.</translation>
    </message>
    <message>
        <source>Güncelleme sunucusu zamanında yanıt vermedi.</source>
        <translation>The update server did not answer in time.</translation>
    </message>
    <message>
        <source>Kovela Sync güncel</source>
        <translation>Kovela Sync is up to date</translation>
    </message>
    <message>
        <source>Güncelleme denetlenemedi</source>
        <translation>Could not check for updates</translation>
    </message>
    <message>
        <source>yeni sürüm %1 yerine kopyalanamadı</source>
        <translation>could not copy the new version %1 into place</translation>
    </message>
    <message>
        <source>Kullandığın sürüm (%1) en son sürüm.</source>
        <translation>The version you use (%1) is the latest.</translation>
    </message>
    <message>
        <source>Güncelleme hazır: %1</source>
        <translation>Update available: %1</translation>
    </message>
    <message>
        <source>Otomatik kurulum için Kovela Sync&apos;i Uygulamalar klasörüne taşı ve yeniden aç. Ya da %1 adresinden yeni sürümü indir.</source>
        <translation>For automatic installation, move Kovela Sync to the Applications folder and open it again. Or download the new version from %1.</translation>
    </message>
</context>
<context>
    <name>kovela-share</name>
    <message>
        <source>Pano okunamadı: ekran yok.
</source>
        <translation>Cannot read the clipboard: no display.
</translation>
    </message>
    <message>
        <source>Kullanım: kovela-share [--no-window] [--no-wait] [--text METİN] [--clipboard-image] [-] [DOSYA | ADRES]...

Dosyaları, bağlantıları ve metinleri bu bilgisayarda açık olan Kovela Sync ile diğer
bilgisayarlarına gönderir.

  --no-window        pencere açma; ilerleme ve sonuç terminale yazılır
  --no-wait          alıcıların onayını bekleme: Kovela Sync&apos;e ver ve çık
  --text METİN       metni gönder
  --clipboard-image  panodaki görseli gönder
  -                  standart girdiyi gönder (görselse Görsel.png olarak)

Dosyalar bir seferde en fazla 100 MB olabilir; metinler en fazla 1 MB.

Çıkış durumu:
  0  her alıcı her şeyi eksiksiz aldığını onayladı (--no-wait ile: Kovela Sync hepsini aldı)
  1  gönderilemedi ya da onaylanmadı (alıcı reddetti ya da iptal etti, bağlı cihaz yok,
     Kovela Sync açık değil...)
  2  hiçbir şey gönderilmedi: çalışma klasörü, soket ya da karşıdaki program başka bir
     kullanıcıya ait olabilir
  64 bilinmeyen seçenek
</source>
        <translation>Usage: kovela-share [--no-window] [--no-wait] [--text TEXT] [--clipboard-image] [-] [FILE | URL]...

Sends files, links and texts to your other computers through the Kovela Sync running
on this computer.

  --no-window        open no window; progress and result go to the terminal
  --no-wait          don&apos;t wait for the receivers to confirm: hand over to Kovela Sync and exit
  --text TEXT        send the text
  --clipboard-image  send the image on the clipboard
  -                  send standard input (as Görsel.png if it is an image)

Files may be 100 MB at most at a time; texts 1 MB at most.

Exit status:
  0  every receiver confirmed it has everything whole (with --no-wait: Kovela Sync took it all)
  1  not sent or not confirmed (a receiver refused or cancelled, no connected devices,
     Kovela Sync not running...)
  2  nothing sent: the runtime folder, the socket or the program behind it may belong to
     another user
  64 unknown option
</translation>
    </message>
    <message>
        <source>Gönderiliyor…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>Gönderildi</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Gönderilecek bir şey bulunamadı.</source>
        <translation>Nothing to send.</translation>
    </message>
    <message>
        <source>Klasörler şimdilik gönderilemiyor.</source>
        <translation>Folders cannot be sent yet.</translation>
    </message>
    <message>
        <source>Kovela Sync açık değil. Uygulama menüsünden başlatıp tekrar dene.</source>
        <translation>Kovela Sync is not running. Start it from the applications menu and try again.</translation>
    </message>
    <message>
        <source>Bağlı cihaz yok. Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı.</source>
        <translation>No connected devices. Kovela Sync must be running on the other computer, on the same network.</translation>
    </message>
    <message>
        <source>Eşitleme kapalı. Kovela Sync menüsünden aç.</source>
        <translation>Sync is off. Turn it on from the Kovela Sync menu.</translation>
    </message>
    <message>
        <source>Dosya çok büyük (en fazla 100 MB).</source>
        <translation>File too large (100 MB at most).</translation>
    </message>
    <message>
        <source>Gönderilemedi.</source>
        <translation>Could not send.</translation>
    </message>
    <message>
        <source>Kovela Sync&apos;e verildi, gönderiliyor. Sonucu Kovela Sync&apos;in bildirimi söyleyecek.</source>
        <translation>Handed over to Kovela Sync, sending. Kovela Sync&apos;s notification will tell the result.</translation>
    </message>
    <message>
        <source>Güvenli değil: %1 klasörü başka bir kullanıcıya ait ya da başkaları yazabiliyor. Hiçbir şey gönderilmedi.</source>
        <translation>Not safe: the folder %1 belongs to another user or others can write to it. Nothing was sent.</translation>
    </message>
    <message>
        <source>Güvenli değil: %1 başka bir kullanıcıya ait ya da başkaları yazabiliyor. Hiçbir şey gönderilmedi.</source>
        <translation>Not safe: %1 belongs to another user or others can write to it. Nothing was sent.</translation>
    </message>
    <message>
        <source>Güvenli değil: paylaşım soketini başka bir kullanıcının programı dinliyor. Hiçbir şey gönderilmedi.</source>
        <translation>Not safe: another user&apos;s program is listening on the sharing socket. Nothing was sent.</translation>
    </message>
    <message>
        <source>Güvenli değil: %1 numaralı yerel bağlantı noktasını başka bir kullanıcının programı dinliyor. Hiçbir şey gönderilmedi.</source>
        <translation>Not safe: another user&apos;s program is listening on local port %1. Nothing was sent.</translation>
    </message>
    <message>
        <source>Bilinmeyen seçenek: %1

%2</source>
        <translation>Unknown option: %1

%2</translation>
    </message>
    <message>
        <source>Gönderiliyor… %%1</source>
        <translation>Sending… %1%</translation>
    </message>
    <message>
        <source>Gönderilemedi: %1</source>
        <translation>Could not send: %1</translation>
    </message>
    <message>
        <source>Dosya okunamadı: %1</source>
        <translation>Cannot read file: %1</translation>
    </message>
</context>
</TS>
